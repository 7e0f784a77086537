// The HTTP layer's own work for one kept-alive request, without the sockets: reading and checking
// its head, and framing its reply's head. On loopback most of a request's cost is the kernel's;
// this is the part of the rest that is the layer's.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "http_protocol/request_head.hpp"
#include "http_protocol/response_framing.hpp"

namespace {

using namespace quenlo::http;

// What wrk sends for /health, and what a browser's fetch of the submit endpoint sends.
constexpr std::string_view kHealthHead = "GET /health HTTP/1.1\r\nHost: 127.0.0.1:8080\r\n\r\n";
constexpr std::string_view kSubmitHead =
    "POST /mcp/v1/submit HTTP/1.1\r\nHost: 127.0.0.1:8080\r\nUser-Agent: Mozilla/5.0 (X11; Linux "
    "x86_64)\r\nAccept: */*\r\nAccept-Language: zh-CN,zh;q=0.9\r\nAccept-Encoding: gzip, deflate, "
    "br\r\nContent-Type: application/json\r\nContent-Length: 88\r\nOrigin: "
    "http://127.0.0.1:5173\r\nConnection: keep-alive\r\n\r\n";

// Argument 0: the /health head; 1: the submit head.
void readingAHead(benchmark::State& state) {
  const auto input = state.range(0) == 0 ? kHealthHead : kSubmitHead;
  HeadReader reader(std::size_t{1048576} + 4096);
  RequestHead head;
  for (auto _ : state) {
    reader.Start(head);
    benchmark::DoNotOptimize(reader.Feed(input));
    benchmark::DoNotOptimize(validateHead(head));
    releaseHead(head);
  }
  if (reader.GetStatus() != HeadReader::Status::kDone) {
    state.SkipWithError("the head was not read");
  }
}
BENCHMARK(readingAHead)->ArgName("submit")->Arg(0)->Arg(1);

// The head of /health's reply ("OK", sniffed and counted), and of a JSON reply with its own type.
void framingAReply(benchmark::State& state) {
  RequestHead request;
  request.Method = "GET";
  request.Target = "/health";
  request.Fields.Add("Host", "127.0.0.1:8080");
  Headers fields;
  std::string_view body = "OK";
  if (state.range(0) == 1) {
    fields.Set("Content-Type", "application/json");
    fields.Set("Access-Control-Allow-Origin", "*");
    body = R"({"success":true,"message":"获取当前时间成功","data":{}})";
  }
  std::string wire;
  for (auto _ : state) {
    wire.clear();
    benchmark::DoNotOptimize(appendResponseHead(
        wire,
        {.Request = request, .Status = 200, .Fields = fields, .Complete = true, .Body = body}));
    benchmark::DoNotOptimize(wire.data());
  }
}
BENCHMARK(framingAReply)->ArgName("json")->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
