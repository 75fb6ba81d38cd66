// Times one late-bound call into the image control: IDispatch::invoke by DISPID with its argument
// conversion, the member lookup and the result conversion, on members whose own work is tiny, so
// the figure is the dispatch overhead per call.
//
// Usage: imaging_dispatch_bench [calls per run] [runs]
#include "component/mirovex.h"

#include "mirovex_typelib.h"

#include "automation/dispatch.h"

#include "bench_util.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>

using namespace automation;
namespace tl = typelib::mirovex;

int main(int argc, char** argv)
{
    const int calls = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200000;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    ComPtr<mirovex::TMirovex> control = makeObject<mirovex::TMirovex>();
    ComPtr<IDispatch> object(control);

    struct Case {
        const char* name;
        DispId id;
        std::array<Variant, 3> args;
        size_t count;
    };
    Case cases[] = {
        {"GetRed(long)", tl::id("GetRed"), {Variant(int32_t(0x123456))}, 1},
        {"SelectionCount()", tl::id("SelectionCount"), {}, 0},
        {"SelectPixel(l,l,bool)", tl::id("SelectPixel"), {Variant(int32_t(0)), Variant(int32_t(0)), Variant(true)}, 3},
    };
    for (Case& c : cases) {
        Variant result;
        const double ms = bench::medianMs(runs, [&] {
            for (int i = 0; i < calls; ++i)
                object->invoke(c.id, kInvokeMethod, std::span<Variant>(c.args.data(), c.count), &result);
        });
        std::printf("%-24s %8d calls  %8.1f ns per call\n", c.name, calls, ms * 1e6 / calls);
        std::fflush(stdout);
    }
    return 0;
}
