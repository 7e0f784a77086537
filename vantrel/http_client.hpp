// A small HTTP client over libcurl with the default client's behaviour: redirects followed (at
// most 10), no overall time limit, 30 s to connect, proxies from the environment except for the
// local machine.
#pragma once

#include <boost/system/result.hpp>
#include <string>

namespace vantrel {

struct HttpReply {
  long Status = 0;
  std::string Body;
};

struct HttpFailure {
  // kRequest: no reply at all; kBody: the reply came, its body could not be read in full.
  enum class Stage { kRequest, kBody };
  Stage Stage = Stage::kRequest;
  std::string Text;  // why, naming the method and the URL
  long Status = 0;   // kBody: the status of the reply that came
};

using HttpResult = boost::system::result<HttpReply, HttpFailure>;

class HttpClient {
 public:
  HttpClient();
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  [[nodiscard]] HttpResult Get(const std::string& url);
  [[nodiscard]] HttpResult PostJson(const std::string& url, const std::string& body);

 private:
  HttpResult Perform(const std::string& method, const std::string& url, const std::string* body);
  void* curl_;
};

// The proxy exclusions: the environment's no_proxy (or NO_PROXY) plus the local machine.
[[nodiscard]] std::string noProxyList();

}  // namespace vantrel
