// Names the page scripts and the host share. Each is used in exactly one form on both sides.
#pragma once

#include <cstddef>
#include <string_view>

namespace harbor::bridge {

inline constexpr std::string_view kBridgeObject = "__harborBridge";
inline constexpr std::string_view kBridgePresentFlag = "__harborPresent";
inline constexpr std::string_view kEventInternals = "__harborEventBus";
inline constexpr std::string_view kPatternRecord = "__harborMode";
inline constexpr std::string_view kSerializeHook = "__harborSerialize";
inline constexpr std::string_view kCallKeyMember = "__harborKey";

inline constexpr std::string_view kCallbackHeader = "Harbor-Ok-Id";
inline constexpr std::string_view kErrorHeader = "Harbor-Fail-Id";
inline constexpr std::string_view kCallKeyHeader = "Harbor-Key";
inline constexpr std::string_view kOutcomeHeader = "Harbor-Outcome";
inline constexpr std::string_view kChannelDataHeader = "Harbor-Data-Id";

inline constexpr std::string_view kBridgeProtocol = "ipc";
inline constexpr std::string_view kAssetProtocol = "harbor";

inline constexpr std::string_view kChannelStoreModule = "__harbor-channel-store";
inline constexpr std::string_view kChannelFetchKey = "plugin:__harbor-channel-store|fetch";
inline constexpr std::string_view kChannelPrefix = "__CHANNEL__:";

inline constexpr std::string_view kBridgeVersion = "1.0.0";

/// Answers below these sizes are evaluated inline; larger ones are fetched by the page.
inline constexpr std::size_t kInlineRawLimit = 1024;
inline constexpr std::size_t kInlineJsonLimit = 8192;
/// Callback scripts with JSON objects or arrays above this size use JSON.parse.
inline constexpr std::size_t kJsonParseThreshold = 10240;
/// Deepest nesting of arrays and objects a page may send; every later walk of a value
/// (copy, dump) recurses at most this deep.
inline constexpr std::size_t kMaxNestingDepth = 128;
/// Largest request body or posted message a page may send (64 MiB).
inline constexpr std::size_t kMaxRequestSize = std::size_t{64} << 20;
/// Longest single-quoted literal the JSON.parse form may take.
inline constexpr std::size_t kMaxScriptLiteral = 1073741821;

}  // namespace harbor::bridge
