// TCHistoryWait: how long the statements on a history handle wait for a
// lock another program holds, for as long as the object lives (then the
// wait it had before again).
#ifndef TC_HISTORY_WAIT_H
#define TC_HISTORY_WAIT_H

#include "tappora.h"

class TCHistoryWait
{
  public:
    TCHistoryWait(tc_history *handle, int ms)
        : history(handle), before(tc_history_set_busy_wait(handle, ms))
    {
    }
    ~TCHistoryWait() { tc_history_set_busy_wait(history, before); }
    TCHistoryWait(const TCHistoryWait &) = delete;
    TCHistoryWait &operator=(const TCHistoryWait &) = delete;

  private:
    tc_history *history;
    int before;
};

#endif
