// Serial ports: a table of 64 ports, the current one that every element
// works on, line settings stored as the device gives them back, and bytes
// masked to the data bits.
#pragma once

#include <cstdint>
#include <span>

#include "values/text.h"

namespace zk::serial {

inline constexpr int kPorts = 64;

// Opens a port by name (upper-cased, spaces removed) and makes it current;
// its index, or -1.
int32_t open(const Text& name);
void close(int32_t index);
void select(int32_t index);
int32_t current();

void write_byte(int32_t value);
void write_text(const Text& t);
// 0 when nothing came within the time-out.
int32_t read_byte();
Text read_char();

void set_baud(int32_t baud);
int32_t baud();
void set_two_stop_bits(bool on);
bool two_stop_bits();
void set_data_bits(int32_t bits);
int32_t data_bits();
void set_parity(int32_t parity);
int32_t parity();
bool input_waiting();
void set_rts(bool on);
bool cts();
void set_dtr(bool on);
bool dsr();

// Closes every port (at the release after the run, and for tests).
void close_all();

}  // namespace zk::serial
