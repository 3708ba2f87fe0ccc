#pragma once
// `calligo render --batch FILE.jsonl`: many pictures in one run.

#include <iosfwd>
#include <string>
#include <vector>

namespace calligo::cli {

// True when the words after "render" ask for a batch (--batch or --batch=FILE).
bool IsBatchRender(const std::vector<std::string>& args);

// Runs a batch; `args` are the words after "render". Returns the exit code.
int RunBatch(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace calligo::cli
