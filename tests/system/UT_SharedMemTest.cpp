#include <UT/UT_SharedMem.h>

#include "../support/Oracle.h"
#include "ChildProgram.h"
#include "ChildRun.h"
#include "TestFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <fstream>
#include <pwd.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
constexpr int theRegistrySize = 0xFFFF;
constexpr int theEntrySize = 72;

/// Keys of this test process: negative, so that they never meet the interrupt manager's keys
/// (process ids), and unique among processes that share the registry.
int64_t testKey(int n)
{
    return -(static_cast<int64_t>(getpid()) * 1000 + n);
}

std::string segmentName(int64_t key)
{
    char name[64];
    UT_SharedMemTesting::segmentName(key, name, sizeof(name));
    return name;
}

bool segmentExists(int64_t key)
{
    struct stat st;
    return stat(("/dev/shm" + segmentName(key)).c_str(), &st) == 0;
}

/// A registry object name of this test process, unlinked at the end of the test. The name the
/// library uses for it is the base followed by "." and the user id.
struct PrivateRegistry
{
    explicit PrivateRegistry(const char* tag, uid_t uid = geteuid())
        : base("/QuillonSHMTest" + std::string(tag) + std::to_string(getpid())),
          name(base + "." + std::to_string(uid))
    {
        shm_unlink(name.c_str());
    }
    ~PrivateRegistry() { shm_unlink(name.c_str()); }

    /// Creates the object itself, as another process (or user) could, with that size and mode.
    void create(off_t size, mode_t mode, unsigned char fill = 0) const
    {
        const int fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, mode);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        ASSERT_EQ(fchmod(fd, mode), 0);
        ASSERT_EQ(ftruncate(fd, size), 0);
        if (size > 0 && fill != 0)
        {
            void* map = mmap(nullptr, static_cast<size_t>(size), PROT_WRITE, MAP_SHARED, fd, 0);
            ASSERT_NE(map, MAP_FAILED);
            std::memset(map, fill, static_cast<size_t>(size));
            munmap(map, static_cast<size_t>(size));
        }
        close(fd);
    }

    std::string base;
    std::string name;
};

/// A copy of shm_child, and of the library it loads from the build folder, for a child that runs
/// as another user: the build folder may lie in a folder that only its owner may enter (root's
/// home, say). The copy is in a folder of /tmp that every user may enter, with a preference
/// folder of that user's own.
class ChildCopy
{
public:
    explicit ChildCopy(uid_t uid) : myFolder("/tmp"), myProgram(myFolder.path("shm_child"))
    {
        EXPECT_EQ(chmod(myFolder.root().c_str(), 0755), 0);
        copy(QUILLON_PROG_SHM_CHILD, myProgram);
        Dl_info library = {};
        if (dladdr(reinterpret_cast<void*>(&UT_SharedMemTesting::segmentName), &library) &&
            library.dli_fname && std::strstr(library.dli_fname, ".so"))
        {
            const std::string path = library.dli_fname;
            copy(path, myFolder.path(path.substr(path.rfind('/') + 1)));
        }
        myFolder.makeFolder("prefs", 0700);
        EXPECT_EQ(chown(myFolder.path("prefs").c_str(), uid, uid), 0);
        const std::string preferences = myFolder.path("prefs/quillon__QVER__");
        myEnvironment = childEnvironment(
            {"LD_LIBRARY_PATH=", "QUILLON_USER_PREF_DIR="},
            {"LD_LIBRARY_PATH=" + myFolder.root(), "QUILLON_USER_PREF_DIR=" + preferences});
        for (std::string& entry : myEnvironment)
            for (const char* name :
                 {"ASAN_OPTIONS=", "LSAN_OPTIONS=", "TSAN_OPTIONS=", "UBSAN_OPTIONS="})
                if (entry.rfind(name, 0) == 0)
                    entry = name + optionsReadableBy(entry.substr(std::strlen(name)), uid);
    }

    const std::string& program() const { return myProgram; }
    const std::vector<std::string>& environment() const { return myEnvironment; }

private:
    static void copy(const std::string& from, const std::string& to, mode_t mode = 0755)
    {
        std::ifstream in(from, std::ios::binary);
        std::ofstream out(to, std::ios::binary);
        out << in.rdbuf();
        out.close();
        EXPECT_TRUE(in && out) << from;
        EXPECT_EQ(chmod(to.c_str(), mode), 0) << to;
    }

    /// A sanitizer's option text for the child, each suppression file in it replaced by a copy
    /// that uid owns and may read. The child reads its options afresh, as that user, and the
    /// file the tests were given may lie in a folder that only its owner may enter: the child's
    /// runtime would stop before main. The text is split as the runtimes split it, by spaces,
    /// commas, colons and line ends, a value in ' or " quotes kept whole; the other options are
    /// passed on as they were.
    std::string optionsReadableBy(const std::string& options, uid_t uid)
    {
        const auto separates = [](char c) { return c != 0 && std::strchr(" ,:\n\t\r", c); };
        std::string result;
        for (size_t at = 0; at < options.size();)
        {
            if (separates(options[at]))
            {
                ++at;
                continue;
            }
            size_t equals = at;
            while (equals < options.size() && options[equals] != '=' && !separates(options[equals]))
                ++equals;
            if (equals == options.size() || options[equals] != '=')
                return options; // the runtime would not have started with these
            size_t end = equals + 1;
            std::string value;
            if (end < options.size() && (options[end] == '\'' || options[end] == '"'))
            {
                end = options.find(options[end], end + 1);
                if (end == std::string::npos)
                    return options;
                value = options.substr(equals + 2, end - equals - 2);
                ++end;
            }
            else
            {
                while (end < options.size() && !separates(options[end]))
                    ++end;
                value = options.substr(equals + 1, end - equals - 1);
            }
            std::string option = options.substr(at, end - at);
            if (options.compare(at, equals - at, "suppressions") == 0 && !value.empty())
            {
                option = myFolder.path("suppressions" + std::to_string(++myCopies));
                copy(value, option, 0400);
                EXPECT_EQ(chown(option.c_str(), uid, uid), 0) << option;
                option = "suppressions=" + option;
            }
            result += (result.empty() ? "" : ":") + option;
            at = end;
        }
        return result;
    }

    TestFolder myFolder;
    std::string myProgram;
    std::vector<std::string> myEnvironment;
    int myCopies = 0;
};

/// Whether the user uid may run the program: false where the folder's file system forbids it.
bool mayRunAs(uid_t uid, const std::string& program)
{
    const pid_t pid = fork();
    if (pid == 0)
        _exit(setgid(uid) == 0 && setuid(uid) == 0 && access(program.c_str(), X_OK) == 0 ? 0 : 1);
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

/// Runs the copy of shm_child with the arguments as user uid (root only), collecting its output.
ChildResult runAs(uid_t uid, const ChildCopy& copy, const std::vector<std::string>& args)
{
    ChildResult result;
    std::vector<std::string> words = {copy.program()};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv, envp;
    for (const std::string& w : words)
        argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : copy.environment())
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    int fds[2];
    if (pipe(fds) != 0)
        return result;
    const pid_t pid = fork();
    if (pid == 0)
    {
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        if (setgid(uid) != 0 || setuid(uid) != 0)
            _exit(90);
        execve(argv[0], argv.data(), envp.data());
        _exit(91);
    }
    close(fds[1]);
    char chunk[256];
    for (ssize_t n; (n = read(fds[0], chunk, sizeof(chunk))) > 0;)
        result.output.append(chunk, static_cast<size_t>(n));
    close(fds[0]);
    waitpid(pid, &result.status, 0);
    return result;
}

/// An entry written straight into a registry image.
void putEntry(unsigned char* image, int slot, const char* name, int64_t key, int64_t handle, int32_t size,
              int32_t pid)
{
    unsigned char* entry = image + slot * theEntrySize;
    std::memset(entry, 0, theEntrySize);
    std::snprintf(reinterpret_cast<char*>(entry), 32, "%s", name);
    std::memcpy(entry + 32, &key, 8);
    std::memcpy(entry + 40, &handle, 8);
    std::memcpy(entry + 48, &size, 4);
    std::memcpy(entry + 64, &pid, 4);
}

int64_t entryKey(const unsigned char* image, int slot)
{
    int64_t key;
    std::memcpy(&key, image + slot * theEntrySize + 32, 8);
    return key;
}

int64_t entryHandle(const unsigned char* image, int slot)
{
    int64_t handle;
    std::memcpy(&handle, image + slot * theEntrySize + 40, 8);
    return handle;
}
} // namespace

TEST(UT_SharedMem, TwoProcessesShareOneSegmentUntilTheLastDetach)
{
    const int64_t key = testKey(1);
    UT_SharedMem shared(key, 64);
    unsigned char* block = static_cast<unsigned char*>(shared.getMemory(true));
    ASSERT_NE(block, nullptr) << std::strerror(errno);
    EXPECT_EQ(shared.getMemory(true), block); // attached: the same address, no new entry
    EXPECT_EQ(UT_SharedMemTesting::entryCount(key), 1);

    // The segment is the user's own object, named after the key and the user.
    struct stat st;
    ASSERT_EQ(stat(("/dev/shm" + segmentName(key)).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_uid, geteuid());
    EXPECT_NE(segmentName(key).find("QuillonSHM" + std::to_string(key) + "." + std::to_string(geteuid())),
              std::string::npos);

    std::atomic_ref<unsigned char>(block[0]).store(1);
    ChildResult child;
    std::thread peer([&] { child = runChild(QUILLON_PROG_SHM_CHILD, {"peer", std::to_string(key)}); });
    bool answered = false;
    for (int i = 0; i < 10000 && !answered; ++i)
    {
        answered = std::atomic_ref<unsigned char>(block[1]).load() == 2;
        if (!answered)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(answered) << "the peer's write did not arrive";
    EXPECT_EQ(UT_SharedMemTesting::entryCount(key), 2); // one entry per attached process
    std::atomic_ref<unsigned char>(block[0]).store(3);
    peer.join();
    EXPECT_TRUE(child.exited(0)) << child.describe();
    EXPECT_EQ(UT_SharedMemTesting::entryCount(key), 1);

    EXPECT_TRUE(shared.detach());
    EXPECT_EQ(UT_SharedMemTesting::entryCount(key), 0);
    EXPECT_FALSE(segmentExists(key));
    errno = 0;
    EXPECT_FALSE(shared.detach());
    EXPECT_EQ(errno, EINVAL);
}

TEST(UT_SharedMem, BackendErrors)
{
    const int64_t key = testKey(2);
    errno = 0;
    EXPECT_EQ(UTshmGet(key, 100, 0777), -1);
    EXPECT_EQ(errno, ENOENT);

    const int64_t id = UTshmGet(key, 100, UT_IPC_CREAT | 0777);
    ASSERT_NE(id, -1);
    errno = 0;
    EXPECT_EQ(UTshmGet(key, 100, UT_IPC_CREAT | UT_IPC_EXCL | 0777), -1);
    EXPECT_EQ(errno, EEXIST);

    // Another get of the key opens it again, with the size of the first.
    const int64_t second = UTshmGet(key, 5, 0);
    ASSERT_NE(second, -1);
    EXPECT_NE(second, id);
    void* a = UTshmAttach(id);
    void* b = UTshmAttach(second);
    ASSERT_NE(a, reinterpret_cast<void*>(-1));
    ASSERT_NE(b, reinterpret_cast<void*>(-1));
    static_cast<char*>(a)[99] = 'x';
    EXPECT_EQ(static_cast<char*>(b)[99], 'x');

    EXPECT_EQ(UTshmAttach(12345678), reinterpret_cast<void*>(-1));
    int local = 0;
    EXPECT_EQ(UTshmDetach(&local), -1);
    EXPECT_EQ(UTshmControl(id, 10), -1);
    EXPECT_EQ(UTshmDetach(a), 0);
    EXPECT_TRUE(segmentExists(key));
    EXPECT_EQ(UTshmDetach(b), 0);
    EXPECT_FALSE(segmentExists(key));

    errno = 0;
    EXPECT_EQ(UTshmGet(key, -1, UT_IPC_CREAT), -1);
    EXPECT_EQ(errno, EINVAL);
}

TEST(UT_SharedMem, ObjectRules)
{
    const int64_t key = testKey(3);
    UT_SharedMem creator(key, 32);
    ASSERT_NE(creator.getMemory(false), nullptr);

    // While attached, the settings stay as they are.
    EXPECT_FALSE(creator.setKey(7));
    EXPECT_FALSE(creator.setPath("x", 1));
    EXPECT_FALSE(creator.setSize(1));
    EXPECT_EQ(creator.key(), key);
    EXPECT_EQ(creator.size(), 32);

    // A second creator that may not find the segment existing fails; one that only attaches
    // (size 0) gets the creator's segment.
    UT_SharedMem exclusive(key, 32);
    errno = 0;
    EXPECT_EQ(exclusive.getMemory(false), nullptr);
    EXPECT_EQ(errno, EEXIST);
    UT_SharedMem reader(key, 0);
    char* seen = static_cast<char*>(reader.getMemory(true));
    ASSERT_NE(seen, nullptr);
    static_cast<char*>(creator.address())[31] = 'q';
    EXPECT_EQ(seen[31], 'q');

    // Without a key, a segment that was never created is not found.
    UT_SharedMem missing(testKey(4), 0);
    EXPECT_EQ(missing.getMemory(true), nullptr);
    EXPECT_FALSE(missing.detachAndRemove());

    EXPECT_TRUE(reader.detach());
    EXPECT_TRUE(reader.setKey(testKey(5)));
    EXPECT_TRUE(reader.setSize(8));
}

TEST(UT_SharedMem, FileKeys)
{
    TestFolder folder;
    folder.writeFile("key", "k");
    const std::string path = folder.path("key");
    EXPECT_EQ(UTfileKey(folder.path("missing").c_str(), 17), 17);
    EXPECT_EQ(UTfileKey(nullptr, -1), -1);

    // The creation time as the file system reports it (0 when it keeps none), else the change time.
    const oracle::Result born = oracle::run({"stat", "-c", "%W %Z", path});
    ASSERT_TRUE(born.exited()) << "stat";
    int64_t seconds = std::stoll(born.output);
    if (seconds == 0)
        seconds = std::stoll(born.output.substr(born.output.find(' ') + 1));
    const uint32_t expected = static_cast<uint32_t>(5) + static_cast<uint32_t>(seconds);
    EXPECT_EQ(UTfileKey(path.c_str(), 5), static_cast<int64_t>(expected));
    EXPECT_EQ(UTfileKey(path.c_str(), -1), static_cast<int64_t>(static_cast<uint32_t>(seconds - 1)));

    // Two objects naming the same file and project meet in one segment; a missing file with
    // project id -1 gives the key -1, which finds nothing.
    UT_SharedMem a(path.c_str(), 16, 3);
    UT_SharedMem b(path.c_str(), 0, 3);
    char* pa = static_cast<char*>(a.getMemory(true));
    char* pb = static_cast<char*>(b.getMemory(true));
    ASSERT_NE(pa, nullptr);
    ASSERT_NE(pb, nullptr);
    pa[0] = 'z';
    EXPECT_EQ(pb[0], 'z');
    EXPECT_EQ(a.key(), UTfileKey(path.c_str(), 3));
    UT_SharedMem none(folder.path("missing").c_str(), 16, -1);
    EXPECT_EQ(none.getMemory(true), nullptr);
}

TEST(UT_SharedMem, EntriesOfAKilledProcessArePurged)
{
    const int64_t key = testKey(6);
    const ChildResult child = runChild(QUILLON_PROG_SHM_CHILD, {"hold", std::to_string(key)}, {}, SIGKILL);
    ASSERT_TRUE(child.killedBy(SIGKILL)) << child.describe();
    EXPECT_EQ(UT_SharedMemTesting::entryCount(key), 0);
    EXPECT_FALSE(segmentExists(key)); // its last entry went, so the segment did too
}

TEST(UT_SharedMem, AFullRegistryIsRefused)
{
    PrivateRegistry registry("Full");
    const ChildResult child = runChild(QUILLON_PROG_SHM_CHILD, {"fill", registry.base});
    ASSERT_TRUE(child.exited(0)) << child.describe();
    // 909 slots, one of them the end entry.
    EXPECT_EQ(child.output, "filled=908 errno=" + std::to_string(ENOSPC) + "\nleft=0\n");
}

TEST(UT_SharedMem, RegistryOpening)
{
    // Damaged contents are dropped, not trusted; an object its creator never sized is
    // completed; either way the registry works.
    for (const unsigned char fill : {0xFF, 0x41})
    {
        PrivateRegistry registry("Bad");
        registry.create(theRegistrySize, 0600, fill);
        const ChildResult child = runChild(QUILLON_PROG_SHM_CHILD, {"get", registry.base, std::to_string(testKey(7))});
        EXPECT_EQ(child.output, "ok entries=1\n") << int(fill);
    }
    {
        PrivateRegistry registry("Empty");
        registry.create(0, 0600);
        const ChildResult child = runChild(QUILLON_PROG_SHM_CHILD, {"get", registry.base, std::to_string(testKey(8))});
        EXPECT_EQ(child.output, "ok entries=1\n");
        struct stat st;
        ASSERT_EQ(stat(("/dev/shm" + registry.name).c_str(), &st), 0);
        EXPECT_EQ(st.st_size, theRegistrySize);
    }
    {
        // A registry that others may write is never used.
        PrivateRegistry registry("Open");
        registry.create(theRegistrySize, 0666);
        const ChildResult child = runChild(QUILLON_PROG_SHM_CHILD, {"get", registry.base, std::to_string(testKey(9))});
        EXPECT_EQ(child.output, "errno=" + std::to_string(EACCES) + "\n");
    }
}

TEST(UT_SharedMem, ObjectsOfAnotherUserAreNeverOpened)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to create objects owned by another user";
    const uid_t nobody = 65534;
    if (!getpwuid(nobody))
        GTEST_SKIP() << "no user nobody (65534) to run the child as";
    const ChildCopy copy(nobody);
    if (!mayRunAs(nobody, copy.program()))
        GTEST_SKIP() << "user nobody may not run programs from /tmp (mounted noexec?)";

    // Root made the registry that would be nobody's: nobody refuses it.
    PrivateRegistry taken("Taken", nobody);
    taken.create(theRegistrySize, 0600);
    ChildResult child = runAs(nobody, copy, {"get", taken.base, "11"});
    EXPECT_EQ(child.output, "errno=" + std::to_string(EACCES) + "\n") << child.describe();

    // Root made the segment name nobody's key would use: nobody cannot remove it and does not
    // open it, and the object stays root's.
    PrivateRegistry own("Own", nobody);
    const std::string squatted = "/QuillonSHM12." + std::to_string(nobody);
    shm_unlink(squatted.c_str());
    const int fd = shm_open(squatted.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 100), 0);
    close(fd);
    child = runAs(nobody, copy, {"get", own.base, "12"});
    EXPECT_EQ(child.output.rfind("errno=", 0), 0u) << child.describe();
    struct stat st;
    ASSERT_EQ(stat(("/dev/shm" + squatted).c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    shm_unlink(squatted.c_str());

    // And nobody's own registry works.
    child = runAs(nobody, copy, {"get", own.base, "13"});
    EXPECT_EQ(child.output, "ok entries=1\n") << child.describe();
}

TEST(UT_SharedMem, RegistryRepair)
{
    const int32_t live = getpid();
    struct Case
    {
        const char* what;
        void (*damage)(unsigned char* image, int32_t pid);
        int dropped;
        std::vector<int64_t> keysLeft;
    };
    const Case cases[] = {
        {"sound table", [](unsigned char*, int32_t) {}, 0, {1, 2, 3}},
        {"name of another key",
         [](unsigned char* image, int32_t pid) { putEntry(image, 1, "QuillonSHM9", 2, 11, 10, pid); }, 1, {1, 3}},
        {"name without its end",
         [](unsigned char* image, int32_t pid)
         {
             putEntry(image, 0, "", 1, 10, 10, pid);
             std::memset(image, 'Q', 32);
         },
         1, {2, 3}},
        {"negative size", [](unsigned char* image, int32_t pid) { putEntry(image, 2, "QuillonSHM3", 3, 12, -4, pid); },
         1, {1, 2}},
        {"no owner", [](unsigned char* image, int32_t) { putEntry(image, 0, "QuillonSHM1", 1, 10, 10, 0); }, 1, {2, 3}},
        {"no end entry",
         [](unsigned char* image, int32_t pid)
         {
             for (int slot = 0; slot < 909; ++slot)
                 putEntry(image, slot, "QuillonSHM1", 1, slot + 1, 10, pid);
         },
         1, {}},
    };
    for (const Case& c : cases)
    {
        std::vector<unsigned char> image(theRegistrySize, 0);
        for (int64_t key = 1; key <= 3; ++key)
            putEntry(image.data(), static_cast<int>(key - 1), ("QuillonSHM" + std::to_string(key)).c_str(), key,
                     key + 9, 10, live);
        c.damage(image.data(), live);
        EXPECT_EQ(UT_SharedMemTesting::repairRegistry(image.data()), c.dropped) << c.what;
        if (c.keysLeft.empty())
        {
            // Every entry is sound but one must give way to the end entry.
            EXPECT_EQ(entryHandle(image.data(), 907), 908) << c.what;
            EXPECT_EQ(entryHandle(image.data(), 908), 0) << c.what;
            continue;
        }
        for (size_t i = 0; i < c.keysLeft.size(); ++i)
            EXPECT_EQ(entryKey(image.data(), static_cast<int>(i)), c.keysLeft[i]) << c.what;
        EXPECT_EQ(entryHandle(image.data(), static_cast<int>(c.keysLeft.size())), 0) << c.what;
    }
}
