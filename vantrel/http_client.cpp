/*
 * Performs blocking GET and POST requests on one reusable libcurl handle and turns the outcome
 * into a reply or a failure text. Get and PostJson differ only in the method word and the body
 * pointer they hand to Perform, where a null body means GET. An HTTP error status such as 404
 * still counts as a reply.
 */
#include "http_client.hpp"

#include <curl/curl.h>

#include <cstdlib>

namespace vantrel {
namespace {

// libcurl may deliver a body in many pieces, so each is appended; returning any other count would
// abort the transfer.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* sink) {
  static_cast<std::string*>(sink)->append(data, size * count);
  return size * count;
}

}  // namespace

// Setting CURLOPT_NOPROXY overrides the environment's list, so that list has to be copied in here.
// A no_proxy that is set but empty falls through to NO_PROXY.
std::string noProxyList() {
  std::string list;
  // NOLINTBEGIN(concurrency-mt-unsafe): the client runs one thread and sets no variable
  const char* env = std::getenv("no_proxy");
  if (env == nullptr || *env == '\0') {
    env = std::getenv("NO_PROXY");
  }
  // NOLINTEND(concurrency-mt-unsafe)
  if (env != nullptr && *env != '\0') {
    list = env;
    list += ",";
  }
  list += "localhost,127.0.0.1,::1";
  return list;
}

HttpClient::HttpClient() {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  // May be null; Perform checks for that on every request.
  curl_ = curl_easy_init();
}

HttpClient::~HttpClient() {
  // The handle must go before the global cleanup that matches the constructor's init.
  curl_easy_cleanup(static_cast<CURL*>(curl_));
  curl_global_cleanup();
}

HttpResult HttpClient::Get(const std::string& url) { return Perform("Get", url, nullptr); }

HttpResult HttpClient::PostJson(const std::string& url, const std::string& body) {
  return Perform("Post", url, &body);
}

HttpResult HttpClient::Perform(const std::string& method, const std::string& url,
                               const std::string* body) {
  auto* curl = static_cast<CURL*>(curl_);
  if (curl == nullptr) {
    return HttpFailure{HttpFailure::Stage::kRequest,
                       method + " \"" + url + "\": the HTTP client could not start"};
  }
  HttpReply reply;
  // Drops the previous call's options, so a GET after a POST does not inherit its body or its
  // freed header list.
  curl_easy_reset(curl);
  char error[CURL_ERROR_SIZE] = {};
  auto noProxy = noProxyList();
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 0L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_NOPROXY, noProxy.c_str());
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.Body);
  curl_slist* headers = nullptr;
  if (body != nullptr) {
    headers = curl_slist_append(headers, "Content-Type: application/json");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    // libcurl does not copy this buffer, so `body` must live until the transfer ends.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body->data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
  }
  auto rc = curl_easy_perform(curl);
  // Read even after an error, because a status above 0 tells that a reply header arrived.
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.Status);
  curl_slist_free_all(headers);
  if (rc != CURLE_OK) {
    std::string text = error[0] != '\0' ? error : curl_easy_strerror(rc);
    // A reply whose header arrived but whose body broke off is a failed read, not a failed
    // request.
    auto stage = reply.Status > 0 && rc != CURLE_TOO_MANY_REDIRECTS ? HttpFailure::Stage::kBody
                                                                    : HttpFailure::Stage::kRequest;
    return HttpFailure{stage, method + " \"" + url + "\": " + text, reply.Status};
  }
  return reply;
}

}  // namespace vantrel
