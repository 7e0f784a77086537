// /metrics: the server's counters and the process's figures for Prometheus to scrape.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <cstddef>
#include <string>

#include "http_server/handler.hpp"

namespace quenlo {

// The scrape's text, in the text exposition format 0.0.4.
[[nodiscard]] std::string renderMetrics();

// GET and HEAD get the scrape; other methods 405. Writes no record.
boost::asio::awaitable<void> handleMetrics(http::ResponseWriter& w, http::Request& r);

// Set once at start-up: the I/O threads that serve.
void setServingThreads(std::size_t threads);

}  // namespace quenlo
