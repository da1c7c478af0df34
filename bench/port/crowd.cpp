// What the holder search's scaling table runs beside: descriptors held in another process (the
// kinds a browser holds: sockets, pipes, event and memory files, plain files, /dev/null), in one
// thread or many, or idle processes. Says "ready" once all of it is there; ends with its input.
//
// Usage: port_bench_crowd descriptors N [THREADS]   N descriptors, in processes of THREADS threads
//        port_bench_crowd processes N                N idle processes
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Waits for the end of standard input: the benchmark closes it to end the crowd.
void WaitForEnd()
{
    char c;
    while (read(STDIN_FILENO, &c, 1) > 0) {}
}

// One descriptor of each kind; the crowd is made of copies of these, in turn.
std::vector<int> Kinds()
{
    int pair[2], ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0 || pipe2(ends, O_CLOEXEC) != 0) {
        std::perror("crowd");
        std::exit(1);
    }
    return {pair[0],
            ends[0],
            eventfd(0, EFD_CLOEXEC),
            memfd_create("crowd", MFD_CLOEXEC),
            open("/etc/passwd", O_RDONLY | O_CLOEXEC),
            open("/dev/null", O_RDWR | O_CLOEXEC)};
}

// Holds `count` copies in this process, with `threads` threads waiting beside them.
void Hold(long count, int threads)
{
    const std::vector<int> kinds = Kinds();
    for (long i = 0; i < count; ++i)
        if (fcntl(kinds[static_cast<std::size_t>(i) % kinds.size()], F_DUPFD_CLOEXEC, 0) < 0) {
            std::perror("crowd: dup");
            std::exit(1);
        }
    for (int i = 1; i < threads; ++i)
        std::thread([] { pause(); }).detach();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: port_bench_crowd descriptors N [THREADS] | processes N\n");
        return 2;
    }
    const long n = std::atol(argv[2]);
    std::vector<pid_t> children;
    // A child is told to go by the end of a pipe whose writing end only the parent holds.
    int go[2];
    if (pipe(go) != 0)
        return 1;
    const auto spawn = [&](auto work) {
        const pid_t child = fork();
        if (child == 0) {
            close(go[1]);
            dup2(go[0], STDIN_FILENO);
            close(go[0]);
            work();
            WaitForEnd();
            _exit(0);
        }
        if (child < 0) {
            std::perror("crowd: fork");
            std::exit(1);
        }
        children.push_back(child);
    };

    if (std::strcmp(argv[1], "descriptors") == 0) {
        const int threads = argc > 3 ? std::atoi(argv[3]) : 1;
        // As many in each process as its descriptor limit allows, less a few for its own.
        rlimit limit{};
        getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
        const long each = static_cast<long>(limit.rlim_cur) - 16;
        std::vector<long> held;
        for (long left = n; left > 0; left -= each)
            held.push_back(left < each ? left : each);
        int ready[2];
        if (pipe(ready) != 0)
            return 1;
        for (long count : held)
            spawn([&] {
                close(ready[0]);
                Hold(count, threads);
                (void)!write(ready[1], "y", 1);
                close(ready[1]);
            });
        close(ready[1]);
        for (std::size_t i = 0; i < held.size(); ++i) {
            char c;
            if (read(ready[0], &c, 1) != 1)
                return 1;
        }
        std::printf("ready");
        for (long count : held)
            std::printf(" %ld", count);
        std::printf("\n");
    } else if (std::strcmp(argv[1], "processes") == 0) {
        for (long i = 0; i < n; ++i)
            spawn([] {});
        std::printf("ready %ld\n", n);
    } else {
        return 2;
    }
    std::fflush(stdout);
    close(go[0]);
    WaitForEnd();
    close(go[1]);
    for (pid_t child : children)
        waitpid(child, nullptr, 0);
    return 0;
}
