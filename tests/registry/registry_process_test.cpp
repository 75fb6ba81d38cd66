// Several processes on one registry file: concurrent writers, and writers killed mid-write.
//
// The children are this test program started again with TAVRINE_REGISTRY_TEST_CHILD set; they do
// their work before main() runs (no test framework, no Qt) and leave with _Exit.
#include "registry_test_util.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

using registry::Root;
using registry::Status;
using registry::Store;
using registry::Value;

namespace {

constexpr int kKeysPerWriter = 100;
const std::string kRaceKey = "Software\\Race";
const std::string kLoopKey = "Software\\Loop";

// The text a looping writer stores on its n-th write: the number and a payload made from it, so
// a half-written or mixed file cannot pass for a whole one.
std::string loopState(uint32_t n)
{
    std::string payload = "n=" + std::to_string(n) + ":";
    std::mt19937 gen(n);
    for (int i = 0; i < 4000; ++i)
        payload += static_cast<char>('a' + gen() % 26);
    return payload;
}

std::optional<uint32_t> loopNumber(const std::string& state)
{
    const size_t colon = state.find(':');
    if (state.rfind("n=", 0) != 0 || colon == std::string::npos) return std::nullopt;
    const uint32_t n = static_cast<uint32_t>(std::stoul(state.substr(2, colon - 2)));
    if (state != loopState(n)) return std::nullopt;
    return n;
}

std::vector<uint8_t> staticBlob()
{
    std::vector<uint8_t> blob(96 * 1024);
    std::mt19937 gen(7);
    for (uint8_t& b : blob)
        b = static_cast<uint8_t>(gen());
    return blob;
}

// --- the children ---------------------------------------------------------------------------

// Waits for the go (a byte or end of file on stdin), then writes its keys one by one.
int runRaceWriter(const char* path, const char* prefix)
{
    char go;
    while (::read(0, &go, 1) < 0 && errno == EINTR) { }
    Store store(path);
    for (int i = 0; i < kKeysPerWriter; ++i) {
        const std::string key = kRaceKey + "\\" + prefix + std::to_string(i);
        if (store.setValue(Root::LocalMachine, key, "Writer", Value::sz(prefix)) != Status::Ok
            || store.setValue(Root::LocalMachine, kRaceKey, std::string(prefix) + std::to_string(i),
                   Value::dword(static_cast<uint32_t>(i)))
                != Status::Ok) {
            std::fprintf(stderr, "writer %s: %s\n", prefix, store.lastError().c_str());
            return 1;
        }
    }
    return 0;
}

// Writes the loop state over and over until killed; says so on stdout after the first write.
int runLoopWriter(const char* path)
{
    Store store(path);
    Value v;
    if (store.getValue(Root::LocalMachine, kLoopKey, "State", &v) != Status::Ok) return 2;
    const std::optional<uint32_t> first = loopNumber(v.text);
    if (!first) return 3;
    for (uint32_t n = *first + 1;; ++n) {
        if (store.setValue(Root::LocalMachine, kLoopKey, "State", Value::sz(loopState(n))) != Status::Ok) return 4;
        if (n == *first + 1 && ::write(1, "r", 1) != 1) return 5;
    }
}

int runChildIfAsked()
{
    const char* mode = std::getenv("TAVRINE_REGISTRY_TEST_CHILD");
    if (!mode) return 0;
    const char* path = std::getenv("TAVRINE_REGISTRY_TEST_FILE");
    const char* prefix = std::getenv("TAVRINE_REGISTRY_TEST_PREFIX");
    int code = 9;
    if (std::strcmp(mode, "race") == 0 && path && prefix)
        code = runRaceWriter(path, prefix);
    else if (std::strcmp(mode, "loop") == 0 && path)
        code = runLoopWriter(path);
    std::_Exit(code);
}

[[maybe_unused]] const int kChildRan = runChildIfAsked();

// --- the parent -----------------------------------------------------------------------------

// A child run of this program with its stdin and stdout on pipes.
class Child {
public:
    Child(const std::string& mode, const std::string& path, const std::string& prefix = {})
    {
        int in[2];
        int out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "TAVRINE_REGISTRY_TEST_", 22) != 0) env.emplace_back(*e);
        env.push_back("TAVRINE_REGISTRY_TEST_CHILD=" + mode);
        env.push_back("TAVRINE_REGISTRY_TEST_FILE=" + path);
        env.push_back("TAVRINE_REGISTRY_TEST_PREFIX=" + prefix);
        std::vector<char*> envp;
        for (std::string& s : env)
            envp.push_back(s.data());
        envp.push_back(nullptr);

        char exe[4096];
        const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
        if (n <= 0) return;
        exe[n] = '\0';
        char* argv[] = {exe, nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        if (::posix_spawn(&m_pid, exe, &actions, nullptr, argv, envp.data()) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        m_stdin = in[1];
        m_stdout = out[0];
    }
    ~Child()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            wait();
        }
        closeStdin();
        if (m_stdout >= 0) ::close(m_stdout);
    }

    bool started() const { return m_pid > 0; }
    void closeStdin()
    {
        if (m_stdin >= 0) ::close(m_stdin);
        m_stdin = -1;
    }
    // Blocks for one byte from the child's stdout; false when it ended without one.
    bool awaitSignal()
    {
        char c;
        ssize_t n;
        while ((n = ::read(m_stdout, &c, 1)) < 0 && errno == EINTR) { }
        return n == 1;
    }
    void kill() { ::kill(m_pid, SIGKILL); }
    int wait()
    {
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) { }
        m_pid = -1;
        return status;
    }

private:
    pid_t m_pid = -1;
    int m_stdin = -1;
    int m_stdout = -1;
};

TEST(RegistryProcesses, TwoWritersAtOnceLoseNothing)
{
    const std::string path = regtest::freshRegistryPath();
    Child a("race", path, "A");
    Child b("race", path, "B");
    ASSERT_TRUE(a.started());
    ASSERT_TRUE(b.started());
    // Both wait on their stdin; closing it lets them go at the same moment.
    a.closeStdin();
    b.closeStdin();
    for (Child* c : {&a, &b}) {
        const int status = c->wait();
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }

    Store store(path);
    std::vector<std::string> keys;
    std::vector<std::string> values;
    ASSERT_EQ(store.subKeys(Root::LocalMachine, kRaceKey, &keys), Status::Ok);
    ASSERT_EQ(store.valueNames(Root::LocalMachine, kRaceKey, &values), Status::Ok);
    EXPECT_EQ(keys.size(), 2u * kKeysPerWriter);
    EXPECT_EQ(values.size(), 2u * kKeysPerWriter);
    for (const char* prefix : {"A", "B"}) {
        for (int i = 0; i < kKeysPerWriter; ++i) {
            const std::string name = prefix + std::to_string(i);
            SCOPED_TRACE(name);
            Value v;
            ASSERT_EQ(store.getValue(Root::LocalMachine, kRaceKey + "\\" + name, "Writer", &v), Status::Ok);
            EXPECT_EQ(v, Value::sz(prefix));
            ASSERT_EQ(store.getValue(Root::LocalMachine, kRaceKey, name, &v), Status::Ok);
            EXPECT_EQ(v, Value::dword(static_cast<uint32_t>(i)));
        }
    }
}

TEST(RegistryProcesses, WriterKilledMidWriteLeavesAWholeFile)
{
    const std::string path = regtest::freshRegistryPath();
    const std::string folder = regtest::folderOf(path);
    const std::vector<uint8_t> blob = staticBlob();
    {
        // Enough content that a write takes a while, so the kills land inside writes.
        Store store(path);
        ASSERT_EQ(store.setValue(Root::LocalMachine, "Software\\Static", "Blob", Value::binary(blob)), Status::Ok);
        for (int i = 0; i < 100; ++i)
            ASSERT_EQ(store.setValue(Root::LocalMachine, "Software\\Static\\K" + std::to_string(i), "v",
                          Value::dword(static_cast<uint32_t>(i))),
                Status::Ok);
        ASSERT_EQ(store.setValue(Root::LocalMachine, kLoopKey, "State", Value::sz(loopState(0))), Status::Ok);
    }

    std::mt19937 gen(20261212);
    uint32_t last = 0;
    int roundsWithLeftover = 0;
    constexpr int kRounds = 20;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Child child("loop", path);
        ASSERT_TRUE(child.started());
        ASSERT_TRUE(child.awaitSignal()) << "the writer ended before its first write";
        std::this_thread::sleep_for(std::chrono::microseconds(gen() % 20000));
        child.kill();
        const int status = child.wait();
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself with " << status;
        if (!regtest::filesStartingWith(folder, "registry.tmp-").empty()) ++roundsWithLeftover;

        Store store(path);
        Value v;
        ASSERT_EQ(store.getValue(Root::LocalMachine, kLoopKey, "State", &v), Status::Ok) << store.lastError();
        const std::optional<uint32_t> n = loopNumber(v.text);
        ASSERT_TRUE(n.has_value()) << "the state is not one the writer wrote";
        EXPECT_GT(*n, last); // the writer's first write at least is there
        last = *n;
        ASSERT_EQ(store.getValue(Root::LocalMachine, "Software\\Static", "Blob", &v), Status::Ok);
        EXPECT_EQ(v.bytes, blob);
        ASSERT_EQ(store.getValue(Root::LocalMachine, "Software\\Static\\K99", "v", &v), Status::Ok);
        EXPECT_EQ(v, Value::dword(99));
        EXPECT_TRUE(regtest::filesStartingWith(folder, "registry.corrupt-").empty());
    }
    RecordProperty("RoundsWithLeftoverTemporaryFile", roundsWithLeftover);

    // The lock of a killed writer is gone with it, and the next writer clears its leftovers.
    Store store(path);
    ASSERT_EQ(store.setValue(Root::LocalMachine, kLoopKey, "Done", Value::dword(1)), Status::Ok);
    EXPECT_TRUE(regtest::filesStartingWith(folder, "registry.tmp-").empty());
}

} // namespace
