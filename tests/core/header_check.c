/* Compiled as C11: the public header must be plain C. */
#include "tappora.h"

int header_check_c(void);

int header_check_c(void)
{
    tc_stats st = {0};
    tc_problemset set = {0};
    (void)set;
    return tc_stats_speed_cpm(&st) < 0.0 && tc_str(TC_MSG_STATUS_OK)[0] != '\0' ? 0 : 1;
}
