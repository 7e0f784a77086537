#include "http/response_framing.hpp"

#include <charconv>
#include <optional>

#include "http/http_date.hpp"

namespace quenlo::http {
namespace {

void AppendField(std::string& out, std::string_view name, std::string_view value) {
  out += name;
  out += ": ";
  out += value;
  out += "\r\n";
}

}  // namespace

std::string_view StatusText(int status) {
  switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 202: return "Accepted";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 413: return "Request Entity Too Large";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "";
  }
}

bool BodyAllowed(int status) { return status >= 200 && status != 204 && status != 304; }

std::string_view SniffContentType(std::string_view body) {
  auto start = body.find_first_not_of("\t\n\f\r ");
  auto rest = start == std::string_view::npos ? std::string_view() : body.substr(start);
  auto startsWithIgnoreCase = [&](std::string_view prefix) {
    return rest.size() >= prefix.size() && EqualsIgnoreCase(rest.substr(0, prefix.size()), prefix);
  };
  for (auto tag : {"<!DOCTYPE HTML", "<HTML", "<HEAD", "<BODY", "<A ", "<P>", "<BR"}) {
    if (startsWithIgnoreCase(tag)) {
      return "text/html; charset=utf-8";
    }
  }
  for (unsigned char c : body.substr(0, 512)) {
    if (c <= 0x08 || c == 0x0B || (c >= 0x0E && c <= 0x1A) || (c >= 0x1C && c <= 0x1F)) {
      return "application/octet-stream";
    }
  }
  return "text/plain; charset=utf-8";
}

bool DecideClose(const RequestHead& request, const Headers& response, bool framedByClose,
                 bool shuttingDown) {
  if (framedByClose || shuttingDown) {
    return true;
  }
  const auto* asked = request.fields.Get("Connection");
  if (request.version >= 11) {
    if (asked != nullptr && HasToken(*asked, "close")) {
      return true;
    }
  } else if (asked == nullptr || !HasToken(*asked, "keep-alive")) {
    return true;
  }
  const auto* own = response.Get("Connection");
  return own != nullptr && HasToken(*own, "close");
}

ResponseFraming AppendResponseHead(std::string& out, const ResponseHeadInput& in) {
  const bool http11 = in.request.version >= 11;
  const bool head = in.request.IsHead();
  out += "HTTP/1.1 ";
  char digits[24];
  auto end = std::to_chars(digits, digits + sizeof digits, in.status).ptr;
  out.append(digits, end);
  out.push_back(' ');
  out += StatusText(in.status);
  out += "\r\n";

  const bool bodyAllowed = BodyAllowed(in.status);
  std::string_view contentType;
  if (bodyAllowed && in.fields.Get("Content-Type") == nullptr &&
      (!in.body.empty() || in.unsentBodyLength > 0)) {
    contentType = SniffContentType(in.body);
  }
  ResponseFraming framing;
  std::optional<std::size_t> contentLength;
  bool dropLength = false;
  bool framedByClose = false;
  if (in.complete) {
    if (bodyAllowed && in.fields.Get("Content-Length") == nullptr &&
        in.fields.Get("Transfer-Encoding") == nullptr) {
      contentLength = in.unsentBodyLength + in.body.size();
    }
  } else if (bodyAllowed && !head) {
    dropLength = true;
    framing.chunked = http11;
    framedByClose = !http11;
  }
  framing.closeAfter =
      in.closeRequested || DecideClose(in.request, in.fields, framedByClose, in.shuttingDown);
  std::string_view connection;
  if (framing.closeAfter) {
    connection = http11 ? "close" : "";
  } else if (!http11) {
    connection = "keep-alive";
  }
  const bool dropConnection = framing.closeAfter || !http11;
  for (const auto& [name, value] : in.fields.Fields()) {
    if ((dropLength && EqualsIgnoreCase(name, "Content-Length")) ||
        (framing.chunked && EqualsIgnoreCase(name, "Transfer-Encoding")) ||
        (dropConnection && EqualsIgnoreCase(name, "Connection"))) {
      continue;
    }
    AppendField(out, name, value);
  }
  if (!contentType.empty()) {
    AppendField(out, "Content-Type", contentType);
  }
  if (contentLength) {
    end = std::to_chars(digits, digits + sizeof digits, *contentLength).ptr;
    AppendField(out, "Content-Length", std::string_view(digits, end - digits));
  }
  if (framing.chunked) {
    AppendField(out, "Transfer-Encoding", "chunked");
  }
  if (!connection.empty()) {
    AppendField(out, "Connection", connection);
  }
  out += "Date: ";
  out += HttpDate();
  out += "\r\n\r\n";
  return framing;
}

void AppendBodyPiece(std::string& out, std::string_view data, bool chunked) {
  if (data.empty()) {
    return;
  }
  if (chunked) {
    char size[20];
    auto end = std::to_chars(size, size + sizeof size, data.size(), 16).ptr;
    out.append(size, end);
    out += "\r\n";
    out += data;
    out += "\r\n";
  } else {
    out += data;
  }
}

std::string RefusalReply(int status, std::string_view detail) {
  std::string text = std::to_string(status) + " " + std::string(StatusText(status));
  std::string reply = "HTTP/1.1 " + text +
                      "\r\nContent-Type: text/plain; charset=utf-8\r\nConnection: close\r\n\r\n" +
                      text;
  if (!detail.empty()) {
    reply += ": ";
    reply += detail;
  }
  return reply;
}

}  // namespace quenlo::http
