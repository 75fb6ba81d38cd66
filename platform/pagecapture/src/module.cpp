// Entry points of the page capture component library.
#include "page_capture.h"

#include "pagegrab_typelib.h"

#include "automation/component.h"

using namespace automation;

namespace {
ModuleState g_module;
const ClassEntry kClasses[] = {{&typelib::pagegrab::kCoClass, &createCounted<pagecapture::PageCapture>}};
} // namespace
TAVRINE_COMPONENT_ENTRY_POINTS(kClasses, g_module)
