#pragma once
// The main-data exchange without the program: the reference every ratio of the bench is taken
// against. Plain C++ on libmodbus.

struct RawRun
{
    long exchanges = 0; // good function-23 exchanges
    double seconds = 0; // time they took
    double rate() const { return seconds > 0 ? double(exchanges) / seconds : 0; }
};

// Writes the relay word and a transaction code at 214 and reads the 19 registers from 197, as
// the program does, one exchange after the other for about `seconds`, against slave 1 on
// 127.0.0.1:port.
RawRun rawFc23Loop(int port, double seconds);
