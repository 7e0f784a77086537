// MCP over standard input and output, for agent hosts that start their servers themselves: one
// JSON-RPC message a line each way, nothing else on standard output, records on standard error.
#pragma once

namespace quenlo {

// Answers each line of standard input on standard output until standard input ends, SIGINT or
// SIGTERM arrives, or standard output is closed; the exit status, 0 in each of those cases (1
// when the random source behind request identifiers fails).
// Both eras of MCP, with the tools that need no HTTP server. Opens no socket. Every other thread
// of the process must have SIGINT and SIGTERM blocked.
int serveStdio();

}  // namespace quenlo
