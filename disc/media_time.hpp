// Media times (units of 1/3000 second) as the table-of-contents report shows them.
#ifndef DISC_MEDIA_TIME_HPP
#define DISC_MEDIA_TIME_HPP

#include <cstdint>

// Hours in the lowest byte, minutes in the next, seconds in the third; 0 for
// every time that does not convert.
uint32_t packMediaTime(uint32_t time);

// Writes the time to standard output: "MM.SS" with the minutes blank-padded
// under one hour, "HHHH.MM.SS" zero-padded from one hour on, right-justified
// whatever justification was in force. Leaves the fill a space, the width 0
// and the justification right.
void printMediaTime(uint32_t time);

#endif
