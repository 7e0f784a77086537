#include "http_protocol/response_framing.hpp"

#include <charconv>
#include <optional>

#include "http_protocol/http_date.hpp"

namespace quenlo::http {
namespace {

void appendField(std::string& out, std::string_view name, std::string_view value) {
  out += name;
  out += ": ";
  out += value;
  out += "\r\n";
}

}  // namespace

std::string_view statusText(int status) {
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

bool bodyAllowed(int status) { return status >= 200 && status != 204 && status != 304; }

std::string_view sniffContentType(std::string_view body) {
  auto start = body.find_first_not_of("\t\n\f\r ");
  auto rest = start == std::string_view::npos ? std::string_view() : body.substr(start);
  auto startsWithIgnoreCase = [&](std::string_view prefix) {
    return rest.size() >= prefix.size() && equalsIgnoreCase(rest.substr(0, prefix.size()), prefix);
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

bool decideClose(const RequestHead& request, const Headers& response, bool framedByClose,
                 bool shuttingDown) {
  if (framedByClose || shuttingDown) {
    return true;
  }
  auto asked = request.Fields.Get("Connection");
  if (request.Version >= 11) {
    if (asked && hasToken(*asked, "close")) {
      return true;
    }
  } else if (!asked || !hasToken(*asked, "keep-alive")) {
    return true;
  }
  auto own = response.Get("Connection");
  return own && hasToken(*own, "close");
}

ResponseFraming appendResponseHead(std::string& out, const ResponseHeadInput& in) {
  const bool http11 = in.Request.Version >= 11;
  const bool head = in.Request.IsHead();
  out += "HTTP/1.1 ";
  char digits[24];
  auto end = std::to_chars(digits, digits + sizeof digits, in.Status).ptr;
  out.append(digits, end);
  out.push_back(' ');
  out += statusText(in.Status);
  out += "\r\n";

  const bool hasBody = bodyAllowed(in.Status);
  std::string_view contentType;
  if (hasBody && !in.Fields.Get("Content-Type") && (!in.Body.empty() || in.UnsentBodyLength > 0)) {
    contentType = sniffContentType(in.Body);
  }
  ResponseFraming framing;
  std::optional<std::size_t> contentLength;
  bool dropLength = false;
  bool framedByClose = false;
  if (in.Complete) {
    if (hasBody && !in.Fields.Get("Content-Length") && !in.Fields.Get("Transfer-Encoding")) {
      contentLength = in.UnsentBodyLength + in.Body.size();
    }
  } else if (hasBody && !head) {
    dropLength = true;
    framing.Chunked = http11;
    framedByClose = !http11;
  }
  framing.CloseAfter =
      in.CloseRequested || decideClose(in.Request, in.Fields, framedByClose, in.ShuttingDown);
  std::string_view connection;
  if (framing.CloseAfter) {
    connection = http11 ? "close" : "";
  } else if (!http11) {
    connection = "keep-alive";
  }
  const bool dropConnection = framing.CloseAfter || !http11;
  for (const auto& [name, value] : in.Fields) {
    if ((dropLength && equalsIgnoreCase(name, "Content-Length")) ||
        (framing.Chunked && equalsIgnoreCase(name, "Transfer-Encoding")) ||
        (dropConnection && equalsIgnoreCase(name, "Connection"))) {
      continue;
    }
    appendField(out, name, value);
  }
  if (!contentType.empty()) {
    appendField(out, "Content-Type", contentType);
  }
  if (contentLength) {
    end = std::to_chars(digits, digits + sizeof digits, *contentLength).ptr;
    appendField(out, "Content-Length", std::string_view(digits, end - digits));
  }
  if (framing.Chunked) {
    appendField(out, "Transfer-Encoding", "chunked");
  }
  if (!connection.empty()) {
    appendField(out, "Connection", connection);
  }
  out += "Date: ";
  out += httpDate();
  out += "\r\n\r\n";
  return framing;
}

void appendBodyPiece(std::string& out, std::string_view data, bool chunked) {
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

std::string refusalReply(int status, std::string_view detail) {
  std::string text = std::to_string(status) + " " + std::string(statusText(status));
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
