#pragma once

// The command line of the program started by its name alone, as a user starts it. The
// application keeps argc by reference and argv as given: this object has to outlive it.
struct ProgramArguments
{
    ProgramArguments() = default;
    ProgramArguments(const ProgramArguments &) = delete;
    ProgramArguments &operator=(const ProgramArguments &) = delete;

    int argc = 1;
    char name[8] = "rvt52";
    char *argv[2] = {name, nullptr};
};
