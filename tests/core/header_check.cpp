// Compiled as C++20: the same header from C++, linked with the C11 unit.
#include "tappora.h"

extern "C" int header_check_c(void);

int main()
{
    tc_stats st{};
    return header_check_c() == 0 && tc_stats_accuracy(&st) < 0.0 ? 0 : 1;
}
