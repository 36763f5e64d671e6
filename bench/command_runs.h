#pragma once
// One run of a command for the benchmarks that time a tool as a whole process: started without a shell
// or a copy of the benchmark's own memory (which a fork would charge to the child), its output thrown
// away.

#include <string>
#include <vector>

struct CommandTimes {
    double cpu = 0;   // milliseconds of processor time, user and system, of the command's process
    double wall = 0;  // milliseconds from its start to its end
};

// The command's words are split at spaces. False when it could not be started or did not end with 0.
bool RunCommand(const std::string& command, CommandTimes* times);

// The middle of the values (the upper of the two middle ones for an even count); 0 for none.
double Median(std::vector<double> values);
