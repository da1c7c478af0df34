// A Windows program that crashes at once, for the check that a crash under Wine ends the program.
#include <cstdio>

int main()
{
    std::puts("crash_probe: writing through a null pointer");
    std::fflush(stdout);
    *static_cast<volatile int*>(nullptr) = 1;
    return 0;
}
