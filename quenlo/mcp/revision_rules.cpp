#include "mcp/revision_rules.hpp"

#include "mcp/message_answer.hpp"

namespace quenlo::mcp {
namespace {

constexpr std::string_view kProtocolVersionKey = "io.modelcontextprotocol/protocolVersion";
constexpr std::string_view kClientCapabilitiesKey = "io.modelcontextprotocol/clientCapabilities";
constexpr std::string_view kClientInfoKey = "io.modelcontextprotocol/clientInfo";

const boost::json::object* metaOf(const boost::json::object& params) {
  const auto* meta = params.if_contains("_meta");
  return meta != nullptr ? meta->if_object() : nullptr;
}

}  // namespace

Era classifyRequest(const boost::json::object& params) {
  const auto* meta = metaOf(params);
  if (meta != nullptr && meta->contains(kProtocolVersionKey)) {
    return Era::kRevision20260728;
  }
  return Era::kRevision2025;
}

bool isSpokenMetaVersion(std::string_view version) {
  for (auto spoken : kMetaVersions) {
    if (version == spoken) {
      return true;
    }
  }
  return false;
}

boost::system::result<RequestMeta, std::string> readRequestMeta(const boost::json::object& params) {
  const auto* meta = metaOf(params);
  if (meta == nullptr) {
    return {boost::system::in_place_error, "params._meta is required"};
  }
  const auto* version = meta->if_contains(kProtocolVersionKey);
  if (version == nullptr || !version->is_string()) {
    return {boost::system::in_place_error,
            "_meta[\"" + std::string(kProtocolVersionKey) + "\"] must be a string"};
  }
  const auto* capabilities = meta->if_contains(kClientCapabilitiesKey);
  if (capabilities == nullptr || !capabilities->is_object()) {
    return {boost::system::in_place_error,
            "_meta[\"" + std::string(kClientCapabilitiesKey) + "\"] must be an object"};
  }
  const auto* info = meta->if_contains(kClientInfoKey);
  if (info != nullptr && !info->is_object()) {
    return {boost::system::in_place_error,
            "_meta[\"" + std::string(kClientInfoKey) + "\"] must be an object"};
  }
  return RequestMeta{std::string(version->get_string())};
}

}  // namespace quenlo::mcp
