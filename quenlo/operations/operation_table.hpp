// The table of operations: what the submit endpoint, MCP over HTTP and MCP over standard input
// and output all run. Adding an operation is one entry here and the function that runs it.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "json/value.hpp"
#include "operations/operation_outcome.hpp"
#include "operations/time_operations.hpp"

namespace quenlo {

enum class ArgumentType { kString, kInteger, kObject };

// One member of an operation's data, as its input schema describes it.
struct Argument {
  std::string_view Name;
  ArgumentType Type;
  bool Required;
  std::string_view Description;
  // The only values the operation takes, the schema's enum; empty for an argument of any value.
  std::span<const std::string_view> Choices = {};
  // For an object: the JSON Schema of its members.
  json::Value (*Members)() = nullptr;
};

// What an operation is given besides its data.
struct OperationContext {
  // "host[:port]" that a subscription's stream address names.
  std::string_view StreamHost = kDefaultStreamHost;
};

struct Operation {
  std::string_view Name;   // the submit endpoint's type, the MCP tool's name
  std::string_view Title;  // a few English words for people, the MCP tool's title
  std::string_view Description;
  std::span<const Argument> Arguments;
  json::Value (*OutputSchema)();
  OperationOutcome (*Run)(const json::Value& data, const OperationContext& context);
  bool NeedsStreams = false;  // hands out an address of our event stream
};

// Every operation, in the order tools are listed.
[[nodiscard]] std::span<const Operation> operationTable();

// The operation of that name; null when there is none.
[[nodiscard]] const Operation* findOperation(std::string_view name);

// The JSON Schema of the operation's data: an object of its arguments and no others, each
// argument of fixed choices with their enum.
[[nodiscard]] json::Value inputSchema(const Operation& operation);

// Runs `operation`, an entry of the table, on `data`. The caller counts the outcome once it has
// written the answer (countOutcome).
[[nodiscard]] OperationOutcome runOperation(const Operation& operation, const json::Value& data,
                                            const OperationContext& context);

// Counts an answered outcome of `operation`: a success only when the operation succeeded and its
// result could be written, which a NaN or an infinity prevents.
void countOutcome(const Operation& operation, bool success);

// For tests: while set, every result an operation succeeds with also holds a NaN.
void setResultsUnwritable(bool unwritable);

}  // namespace quenlo
