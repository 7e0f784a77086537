#include "envelope/envelope_reader.hpp"

#include <boost/json/basic_parser_impl.hpp>
#include <charconv>
#include <cmath>
#include <optional>
#include <vector>

#include "json/surrogate_mender.hpp"
#include "util/utf8.hpp"

namespace quenlo {

using json::Array;
using json::Object;
using json::Value;
namespace {

// Each byte that is not valid UTF-8 becomes U+FFFD.
std::string toValidUtf8(std::string&& s) {
  std::size_t i = 0;
  for (; i < s.size(); ++i) {
    if (static_cast<unsigned char>(s[i]) >= 0x80) {
      break;
    }
  }
  if (i == s.size()) {
    return std::move(s);
  }
  std::string out(s, 0, i);
  while (i < s.size()) {
    char32_t rune = 0;
    auto n = util::decodeRune(s, i, rune);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(s, i, n);
      i += n;
    }
  }
  return out;
}

enum class Field { kNone, kData, kType, kMetadata, kTimestamp, kUnknown };

// Exact match first, then Unicode simple case folding. The only non-ASCII characters whose
// simple folding is an ASCII letter are U+017F (s) and U+212A (k).
Field classify(std::string_view key) {
  std::string folded;
  for (std::size_t i = 0; i < key.size();) {
    auto b = static_cast<unsigned char>(key[i]);
    if (b < 0x80) {
      folded.push_back(static_cast<char>(b >= 'A' && b <= 'Z' ? b + 32 : b));
      ++i;
    } else if (key.substr(i, 2) == "\xC5\xBF") {
      folded.push_back('s');
      i += 2;
    } else if (key.substr(i, 3) == "\xE2\x84\xAA") {
      folded.push_back('k');
      i += 3;
    } else {
      return Field::kUnknown;
    }
    if (folded.size() > 9) {
      return Field::kUnknown;
    }
  }
  if (folded == "data") {
    return Field::kData;
  }
  if (folded == "type") {
    return Field::kType;
  }
  if (folded == "metadata") {
    return Field::kMetadata;
  }
  if (folded == "timestamp") {
    return Field::kTimestamp;
  }
  return Field::kUnknown;
}

struct Handler {
  static constexpr std::size_t max_object_size = static_cast<std::size_t>(-1);
  static constexpr std::size_t max_array_size = static_cast<std::size_t>(-1);
  static constexpr std::size_t max_key_size = static_cast<std::size_t>(-1);
  static constexpr std::size_t max_string_size = static_cast<std::size_t>(-1);

  MCPRequest Request;
  std::string Failure;
  int Depth = 0;  // containers open around the next event
  Field CurrentField = Field::kNone;
  std::string Text;        // string or key pieces
  std::string NumberText;  // number pieces

  // Containers of `data` under construction, innermost last, with the key awaiting a value.
  struct Frame {
    Value Container;
    std::string Key;
  };
  std::vector<Frame> Frames;
  std::string MetadataKey;

  bool Refuse(boost::system::error_code& ec, std::string why) {
    Failure = std::move(why);
    ec = boost::json::error::extra_data;  // any code: the failure text is what is reported
    return false;
  }

  // A complete value of `data`, at any depth.
  void PutData(Value v) {
    if (Frames.empty()) {
      Request.Data = std::move(v);
      return;
    }
    auto& top = Frames.back();
    if (auto* arr = std::get_if<Array>(&top.Container.Held)) {
      arr->push_back(std::move(v));
    } else {
      std::get<Object>(top.Container.Held).insert_or_assign(std::move(top.Key), std::move(v));
    }
  }

  bool Scalar(boost::system::error_code& ec, std::optional<Value> v, const char* kind) {
    if (Depth == 0) {
      if (v && v->IsNull()) {
        return true;
      }
      return Refuse(ec, std::string("json: the body must be an object or null, not ") + kind);
    }
    if (Depth == 1) {
      switch (CurrentField) {
        case Field::kType:
          if (v && v->IsNull()) {
            return true;
          }
          if (v && v->AsString()) {
            Request.Type = std::move(std::get<std::string>(v->Held));
            return true;
          }
          return Refuse(ec, std::string("json: \"type\" must be a string, not ") + kind);
        case Field::kTimestamp:
          if (v && v->IsNull()) {
            return true;
          }
          if (v && v->AsInt()) {
            Request.Timestamp = *v->AsInt();
            return true;
          }
          return Refuse(ec,
                        std::string("json: \"timestamp\" must be a 64-bit integer, not ") + kind);
        case Field::kMetadata:
          if (v && v->IsNull()) {
            Request.Metadata.clear();
            return true;
          }
          return Refuse(ec, std::string("json: \"metadata\" must be an object, not ") + kind);
        case Field::kData: break;  // as at any depth below
        default: return true;
      }
    }
    if (CurrentField == Field::kData) {
      if (!v) {
        return Refuse(ec, "json: a number in \"data\" is beyond the range of a double");
      }
      PutData(std::move(*v));
      return true;
    }
    if (CurrentField == Field::kMetadata) {
      if (v && v->IsNull()) {
        Request.Metadata[MetadataKey] = "";
        return true;
      }
      if (v && v->AsString()) {
        Request.Metadata[MetadataKey] = std::move(std::get<std::string>(v->Held));
        return true;
      }
      return Refuse(ec, std::string("json: \"metadata\" members must be strings, not ") + kind);
    }
    return true;
  }

  bool Begin(boost::system::error_code& ec, bool object) {
    if (Depth == 0) {
      if (!object) {
        return Refuse(ec, "json: the body must be an object or null, not an array");
      }
    } else if (Depth == 1) {
      switch (CurrentField) {
        case Field::kType: return Refuse(ec, "json: \"type\" must be a string, not a container");
        case Field::kTimestamp:
          return Refuse(ec, "json: \"timestamp\" must be a 64-bit integer, not a container");
        case Field::kMetadata:
          if (!object) {
            return Refuse(ec, "json: \"metadata\" must be an object, not an array");
          }
          break;
        case Field::kData:
          Frames.push_back(Frame{object ? Value(Object{}) : Value(Array{}), {}});
          break;
        default: break;
      }
    } else if (CurrentField == Field::kData) {
      Frames.push_back(Frame{object ? Value(Object{}) : Value(Array{}), {}});
    } else if (CurrentField == Field::kMetadata) {
      return Refuse(ec, "json: \"metadata\" members must be strings, not containers");
    }
    ++Depth;
    return true;
  }

  bool End() {
    --Depth;
    if (Depth >= 1 && CurrentField == Field::kData) {
      auto done = std::move(Frames.back().Container);
      Frames.pop_back();
      PutData(std::move(done));
    }
    return true;
  }

  std::optional<Value> Number(std::string_view last, double parsed) {
    NumberText.append(last);
    if (CurrentField != Field::kData || Depth == 0) {
      NumberText.clear();
      return Value(parsed);
    }
    if (std::isinf(parsed)) {
      NumberText.clear();
      return std::nullopt;
    }
    // The parser's own doubles can be 1-2 ULP off; from_chars rounds correctly.
    double d = parsed;
    auto [ptr, ec] = std::from_chars(NumberText.data(), NumberText.data() + NumberText.size(), d);
    (void)ptr;
    if (ec != std::errc{}) {
      d = parsed;  // underflow: the parser's zero
    }
    NumberText.clear();
    return Value(d);
  }

  bool on_document_begin(boost::system::error_code&) { return true; }
  bool on_document_end(boost::system::error_code&) { return true; }
  bool on_object_begin(boost::system::error_code& ec) { return Begin(ec, true); }
  bool on_object_end(std::size_t, boost::system::error_code&) { return End(); }
  bool on_array_begin(boost::system::error_code& ec) { return Begin(ec, false); }
  bool on_array_end(std::size_t, boost::system::error_code&) { return End(); }
  bool on_key_part(std::string_view s, std::size_t, boost::system::error_code&) {
    Text.append(s);
    return true;
  }
  bool on_key(std::string_view s, std::size_t, boost::system::error_code&) {
    Text.append(s);
    auto key = toValidUtf8(std::move(Text));
    Text.clear();
    if (Depth == 1) {
      CurrentField = classify(key);
    } else if (CurrentField == Field::kData) {
      Frames.back().Key = std::move(key);
    } else if (CurrentField == Field::kMetadata) {
      MetadataKey = std::move(key);
    }
    return true;
  }
  bool on_string_part(std::string_view s, std::size_t, boost::system::error_code&) {
    Text.append(s);
    return true;
  }
  bool on_string(std::string_view s, std::size_t, boost::system::error_code& ec) {
    Text.append(s);
    auto value = toValidUtf8(std::move(Text));
    Text.clear();
    return Scalar(ec, Value(std::move(value)), "a string");
  }
  bool on_number_part(std::string_view s, boost::system::error_code&) {
    NumberText.append(s);
    return true;
  }
  bool on_int64(std::int64_t i, std::string_view s, boost::system::error_code& ec) {
    if (Depth == 1 && CurrentField == Field::kTimestamp) {
      NumberText.clear();
      return Scalar(ec, Value(i), "a number");
    }
    return Scalar(ec, Number(s, static_cast<double>(i)), "a number");
  }
  bool on_uint64(std::uint64_t u, std::string_view s, boost::system::error_code& ec) {
    return Scalar(ec, Number(s, static_cast<double>(u)), "a number");
  }
  bool on_double(double d, std::string_view s, boost::system::error_code& ec) {
    return Scalar(ec, Number(s, d), "a number");
  }
  bool on_bool(bool b, boost::system::error_code& ec) {
    return Scalar(ec, Value(b), b ? "true" : "false");
  }
  bool on_null(boost::system::error_code& ec) { return Scalar(ec, Value(nullptr), "null"); }
  bool on_comment_part(std::string_view, boost::system::error_code&) { return true; }
  bool on_comment(std::string_view, boost::system::error_code&) { return true; }
};

boost::json::parse_options options() {
  boost::json::parse_options opt;
  opt.max_depth = 10000;
  opt.allow_invalid_utf8 = true;
  return opt;
}

}  // namespace

struct EnvelopeReader::Impl {
  boost::json::basic_parser<Handler> Parser{options()};
  json::SurrogateMender Mender;
  std::string Mended;
  std::size_t Fed = 0;
  Status State = Status::kNeedMore;
  std::string Failure;

  Status Parse(bool more) {
    boost::system::error_code ec;
    Parser.write_some(more, Mended.data(), Mended.size(), ec);
    Mended.clear();
    if (ec) {
      Failure =
          Parser.handler().Failure.empty() ? "json: " + ec.message() : Parser.handler().Failure;
      return State = Status::kRefused;
    }
    if (Parser.done()) {
      return State = Status::kDone;
    }
    return Status::kNeedMore;
  }
};

EnvelopeReader::EnvelopeReader() : impl_(std::make_unique<Impl>()) {}
EnvelopeReader::~EnvelopeReader() = default;

EnvelopeReader::Status EnvelopeReader::Write(std::string_view piece) {
  auto& m = *impl_;
  if (m.State != Status::kNeedMore || piece.empty()) {
    return m.State;
  }
  auto room = kMaxValueBytes - m.Fed;
  bool capped = piece.size() > room;
  piece = piece.substr(0, room);
  m.Fed += piece.size();
  m.Mender.Feed(piece, m.Mended);
  if (capped) {
    m.Mender.Finish(m.Mended);
  }
  auto status = m.Parse(true);
  if (status == Status::kNeedMore && m.Fed == kMaxValueBytes && capped) {
    m.Failure = "json: the first value is larger than 1048576 bytes";
    return m.State = Status::kRefused;
  }
  return status;
}

EnvelopeReader::Status EnvelopeReader::Finish() {
  auto& m = *impl_;
  if (m.State != Status::kNeedMore) {
    return m.State;
  }
  m.Mender.Finish(m.Mended);
  return m.Parse(false);
}

void EnvelopeReader::Fail(std::string text) {
  impl_->Failure = std::move(text);
  impl_->State = Status::kRefused;
}

const std::string& EnvelopeReader::Failure() const { return impl_->Failure; }

MCPRequest& EnvelopeReader::Request() { return impl_->Parser.handler().Request; }

boost::system::result<MCPRequest, std::string> readEnvelope(std::string_view body) {
  EnvelopeReader reader;
  auto status = reader.Write(body);
  if (status == EnvelopeReader::Status::kNeedMore) {
    status = reader.Finish();
  }
  if (status != EnvelopeReader::Status::kDone) {
    return boost::system::result<MCPRequest, std::string>(boost::system::in_place_error,
                                                          reader.Failure());
  }
  return std::move(reader.Request());
}

}  // namespace quenlo
