// A small HTTP client over libcurl with the default client's behaviour: redirects followed (at
// most 10), no overall time limit, 30 s to connect, proxies from the environment except for the
// local machine.
#pragma once

#include <string>

namespace vantrel {

struct HttpReply {
  bool requestFailed = false;  // no reply at all: failure holds why
  bool bodyFailed = false;     // the reply came, its body could not be read in full
  std::string failure;
  long status = 0;
  std::string body;
};

class HttpClient {
 public:
  HttpClient();
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  HttpReply Get(const std::string& url);
  HttpReply PostJson(const std::string& url, const std::string& body);

 private:
  HttpReply Perform(const std::string& method, const std::string& url, const std::string* body);
  void* curl_;
};

// The proxy exclusions: the environment's no_proxy (or NO_PROXY) plus the local machine.
std::string NoProxyList();

}  // namespace vantrel
