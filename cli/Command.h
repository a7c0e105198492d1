// The `nfe` tool: a thin front end over the nfe/ libraries.  Each subcommand
// lives in its own cmd_*.cpp and registers itself with NFE_REGISTER_COMMAND,
// so adding one touches no shared file.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace cli {

// Returns the process exit code: 0 good, 1 a failure reported on stderr,
// 2 a usage error.
using CommandFn = std::function<int(const std::vector<std::string> &args)>;

struct Command {
  std::string Name;     // "certificado", "endereco" ...
  std::string Summary;  // one line for --help
  std::string Usage;    // full usage text
  CommandFn Run;
};

bool RegisterCommand(Command command);
const std::vector<Command> &Commands();

// Prints `message` and the command's usage on stderr and returns 2.
int UsageError(const Command &command, const std::string &message);

}  // namespace cli

#define NFE_CLI_CONCAT2(a, b) a##b
#define NFE_CLI_CONCAT(a, b) NFE_CLI_CONCAT2(a, b)
#define NFE_REGISTER_COMMAND(...)                                   \
  static const bool NFE_CLI_CONCAT(nfe_cli_registered_, __LINE__) = \
      ::cli::RegisterCommand(__VA_ARGS__)
