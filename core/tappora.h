/* Tappora core library: the umbrella header.
 *
 * Every front end, test and tool includes this one header. It compiles as
 * C11 and as C++20 and pulls in only <stddef.h>, <stdint.h> and <stdio.h>. */
#ifndef TAPPORA_H
#define TAPPORA_H

#include "tc_message.h"
#include "tc_text.h"
#include "tc_session.h"
#include "tc_problemset.h"
#include "tc_history.h"
#include "tc_weak.h"
#include "tc_keyboard.h"
#include "tc_romaji.h"
#include "tc_compose.h"

#endif
