/*
 * Records analytics calls in memory and appends events and user calls to a file, one JSON object
 * per line. The two services gather a call's properties in an AnalyticsValues, an ordered key list
 * that reuses its slots, and hand it to AnalyticsLog::Keep, which writes the line and encodes the
 * call into one byte buffer; records() decodes from that buffer on demand. When too many calls are
 * kept the oldest leaves memory, while its line stays in the file. Members such as sent_,
 * identity_, fromJson_ and values_ are scratch space, so their contents hold only until the next
 * call that fills them.
 */
#include "engine/analytics.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <system_error>
#include <utility>

#include "engine/durable_file.h"
#include "engine/engine.h"
#include "engine/log.h"

namespace engine {

namespace {

// Wall-clock time since the Unix epoch; it can step back when the system clock is set.
int64_t NowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// Outside text may hold bytes that are not UTF-8; they must not cost an event.
std::string Dump(const nlohmann::ordered_json& j) {
  // Indent -1 keeps the result on one line, which the line-per-event file needs, and false leaves
  // non-ASCII text unescaped. With the default error handler an invalid byte would throw.
  return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// Whether text is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing past U+10FFFF), as the JSON writer checks it.
bool IsUtf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    const unsigned char c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    int more;
    // The usual range of a second byte. Four lead bytes narrow it below: E0 and F0 to shut out
    // overlong forms, ED to shut out surrogates, F4 to stop at U+10FFFF.
    unsigned char lo = 0x80, hi = 0xBF;
    // C0 and C1 could only begin overlong forms, so they fall through to the final else together
    // with stray continuation bytes.
    if (c >= 0xC2 && c <= 0xDF) {
      more = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      more = 2;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      more = 3;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    // The sequence needs more + 1 bytes: a three-byte lead with two bytes left gives 2 <= 2 and is
    // rejected before anything past the end is read.
    if (end - p <= more) return false;
    if (p[1] < lo || p[1] > hi) return false;
    for (int k = 2; k <= more; ++k)
      if (p[k] < 0x80 || p[k] > 0xBF) return false;
    p += more + 1;
  }
  return true;
}

void AppendInt(std::string& out, int64_t value) {
  // The longest 64-bit value, signed or unsigned, takes 20 characters, so the conversion cannot
  // run out of room.
  char text[24];
  auto [end, ec] = std::to_chars(text, text + sizeof text, value);
  out.append(text, end);
}

void AppendUnsigned(std::string& out, uint64_t value) {
  char text[24];
  auto [end, ec] = std::to_chars(text, text + sizeof text, value);
  out.append(text, end);
}

// The kept calls are encoded as plain bytes: numbers in machine order, texts
// with their length in front.
template <class T>
void Put(std::vector<char>& out, T value) {
  // The bytes are read back by Reader::Get, which must ask for the same type; a different width
  // would shift everything after it.
  const char* p = reinterpret_cast<const char*>(&value);
  out.insert(out.end(), p, p + sizeof value);
}

void PutText(std::vector<char>& out, std::string_view text) {
  // The length in front lets a text hold any bytes, zeros included, without a terminator.
  Put<uint32_t>(out, static_cast<uint32_t>(text.size()));
  out.insert(out.end(), text.begin(), text.end());
}

// Slots made ahead with room for their texts, so even the first events are
// built in kept storage.
void Prewarm(AnalyticsValues& values) {
  // The keys must differ, because setting an existing key reuses its slot and would create no
  // further one.
  for (int i = 0; i < 24; ++i) values.SetInt(std::to_string(i), 0);
  values.Clear();
}

// A cursor over an encoded call. It checks no bounds and knows no types, so its reads must follow
// the order in which Keep put the values.
class Reader {
 public:
  Reader(const char* p) : p_(p) {}
  template <class T>
  T Get() {
    T value;
    // Copied rather than cast, since values follow texts of any length and may lie unaligned.
    std::memcpy(&value, p_, sizeof value);
    p_ += sizeof value;
    return value;
  }
  std::string Text() {
    const uint32_t n = Get<uint32_t>();
    std::string text(p_, n);
    p_ += n;
    return text;
  }

 private:
  const char* p_;
};

// 128 random bits as 32 hex digits.
std::string RandomId() {
  std::random_device device;
  std::uniform_int_distribution<uint32_t> word;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id;
  for (int i = 0; i < 4; ++i) {
    uint32_t w = word(device);
    // Highest digit first, with leading zeros kept: the word 0x001A2B3C gives "001a2b3c". Four
    // words of eight digits make the 32.
    for (int shift = 28; shift >= 0; shift -= 4) id.push_back(kHex[(w >> shift) & 0xF]);
  }
  return id;
}

bool IsId(const nlohmann::json& j) { return j.is_string() && !j.get_ref<const std::string&>().empty(); }

// One write of the whole line to the end of the file, so a crash or a full
// disk leaves the line whole or not there at all (a short write is cut off
// again). The file is opened per line: events are few, and nothing stays
// open when the data folder goes.
bool AppendLine(const std::filesystem::path& path, const std::string& line) {
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  struct stat st {};
  // The size before the write is where a short write is cut back to. This counts on nobody else
  // appending in between.
  const bool sized = ::fstat(fd, &st) == 0;
  ssize_t n;
  do {
    // Tried again only when a signal interrupted it before anything was written; a short write is
    // not continued.
    n = ::write(fd, line.data(), line.size());
  } while (n < 0 && errno == EINTR);
  const bool whole = n == static_cast<ssize_t>(line.size());
  if (!whole && n > 0 && sized) {
    int ignored = ::ftruncate(fd, st.st_size);
    (void)ignored;
  }
  // close stands first so that the descriptor is released in either case; an error reported by it
  // also counts as a failed write.
  return ::close(fd) == 0 && whole;
}

}  // namespace

// A line is only ever written whole, but a crash of the machine can still
// leave the end of one missing: that part line is cut off, so the next line
// starts a line of its own.
void AnalyticsLog::DropTornLastLine(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return;  // no file yet
  struct stat st {};
  // Anything but a regular file is left alone, as is an empty one.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) {
    ::close(fd);
    return;
  }
  // Back from the end to the last line break.
  off_t end = st.st_size;
  // Stays 0 when no line break is found, so a file holding nothing but a torn line is emptied.
  off_t keep = 0;
  char buf[4096];
  bool found = false;
  for (off_t pos = end; pos > 0 && !found;) {
    // Blocks are read from the end backwards: a file of 10000 bytes is read from 5904, then 1808,
    // then 0, stopping at the first block with a line break.
    const off_t from = pos > static_cast<off_t>(sizeof buf) ? pos - static_cast<off_t>(sizeof buf) : 0;
    const ssize_t n = ::pread(fd, buf, static_cast<size_t>(pos - from), from);
    if (n != pos - from) {
      ::close(fd);
      return;  // cannot be read: leave it
    }
    for (ssize_t i = n - 1; i >= 0; --i) {
      if (buf[i] == '\n') {
        // The offset just after the break. For "a\nbc" that is 2, and the 2 bytes "bc" are
        // dropped.
        keep = from + i + 1;
        found = true;
        break;
      }
    }
    pos = from;
  }
  // The file already ends in a line break, so no line is torn.
  if (keep == end) {
    ::close(fd);
    return;
  }
  if (::ftruncate(fd, keep) == 0) {
    LogWarning("analytics: " + path.string() + " ended in a torn line of " + std::to_string(end - keep) +
               " bytes; it is dropped");
  } else {
    LogWarning("analytics: " + path.string() + " ends in a torn line that cannot be cut off: " +
               std::strerror(errno));
  }
  ::close(fd);
}

// --- AnalyticsValues ---

const AnalyticsValues::Entry* AnalyticsValues::Find(std::string_view key) const {
  // Only the first size_ entries are live; those behind them are spare slots with old contents.
  // The pointer returned holds until a later set makes the storage grow.
  for (size_t i = 0; i < size_; ++i)
    if (entries_[i].key == key) return &entries_[i];
  return nullptr;
}

// Finds the key's live entry or opens the next slot for it. A key set again keeps its place, so
// the output order is that of first setting.
AnalyticsValues::Entry& AnalyticsValues::Slot(std::string_view key) {
  for (size_t i = 0; i < size_; ++i)
    if (entries_[i].key == key) return entries_[i];
  // Storage grows only when every slot is in use; otherwise a spare one is taken over.
  if (size_ == entries_.size()) {
    if (entries_.empty()) entries_.reserve(32);
    // Room for the usual key and text, so values set later into this slot
    // seldom need more.
    entries_.emplace_back();
    entries_.back().key.reserve(32);
    entries_.back().text.reserve(256);
  }
  // A reused slot still has its former kind and values, so each setter must write both the kind
  // and the matching member.
  Entry& e = entries_[size_++];
  e.key.assign(key);
  return e;
}

void AnalyticsValues::SetInt(std::string_view key, int64_t value) {
  Entry& e = Slot(key);
  e.kind = Kind::Int;
  e.i = value;
}

void AnalyticsValues::SetUnsigned(std::string_view key, uint64_t value) {
  Entry& e = Slot(key);
  e.kind = Kind::Unsigned;
  e.u = value;
}

void AnalyticsValues::SetFloat(std::string_view key, double value) {
  Entry& e = Slot(key);
  e.kind = Kind::Float;
  e.f = value;
}

void AnalyticsValues::SetBool(std::string_view key, bool value) {
  Entry& e = Slot(key);
  e.kind = Kind::Bool;
  e.b = value;
}

void AnalyticsValues::SetText(std::string_view key, std::string_view value) {
  Entry& e = Slot(key);
  e.kind = Kind::Text;
  e.text.assign(value);
}

void AnalyticsValues::SetJson(std::string_view key, const AnalyticsProperties& value) {
  // Simple values get typed slots, which are written without building JSON again. Null, arrays and
  // objects are kept whole as Json.
  switch (value.type()) {
    case AnalyticsProperties::value_t::number_integer: return SetInt(key, value.get<int64_t>());
    case AnalyticsProperties::value_t::number_unsigned: return SetUnsigned(key, value.get<uint64_t>());
    case AnalyticsProperties::value_t::number_float: return SetFloat(key, value.get<double>());
    case AnalyticsProperties::value_t::boolean: return SetBool(key, value.get<bool>());
    case AnalyticsProperties::value_t::string: return SetText(key, value.get_ref<const std::string&>());
    default: break;
  }
  Entry& e = Slot(key);
  e.kind = Kind::Json;
  e.json = value;
}

void AnalyticsValues::Set(const Entry& entry) {
  // Copies only the member that the kind selects; the others may hold leftovers and must not be
  // read.
  Entry& e = Slot(entry.key);
  e.kind = entry.kind;
  switch (entry.kind) {
    case Kind::Int: e.i = entry.i; break;
    case Kind::Unsigned: e.u = entry.u; break;
    case Kind::Float: e.f = entry.f; break;
    case Kind::Bool: e.b = entry.b; break;
    case Kind::Text: e.text.assign(entry.text); break;
    case Kind::Json: e.json = entry.json; break;
  }
}

void AnalyticsValues::Merge(const AnalyticsValues& from) {
  // The later value wins but keeps the earlier place: a=1, b=2 merged with b=3, c=4 gives a=1,
  // b=3, c=4.
  for (size_t i = 0; i < from.size_; ++i) Set(from.entries_[i]);
}

void AnalyticsValues::MergeJson(const AnalyticsProperties& from) {
  // Null or any other non-object adds nothing and is no error.
  if (!from.is_object()) return;
  for (auto it = from.begin(); it != from.end(); ++it) SetJson(it.key(), it.value());
}

void AnalyticsValues::CopyFrom(const AnalyticsValues& other) {
  // Clearing and merging fills the existing slots again instead of replacing them.
  Clear();
  Merge(other);
}

AnalyticsProperties AnalyticsValues::ToJson(const Entry& e) {
  switch (e.kind) {
    case Kind::Int: return AnalyticsProperties(e.i);
    case Kind::Unsigned: return AnalyticsProperties(e.u);
    case Kind::Float: return AnalyticsProperties(e.f);
    case Kind::Bool: return AnalyticsProperties(e.b);
    case Kind::Text: return AnalyticsProperties(e.text);
    case Kind::Json: return e.json;
  }
  return AnalyticsProperties();
}

AnalyticsProperties AnalyticsValues::ToJson() const {
  AnalyticsProperties j = AnalyticsProperties::object();
  for (size_t i = 0; i < size_; ++i) j[entries_[i].key] = ToJson(entries_[i]);
  return j;
}

void AnalyticsValues::AppendJsonString(std::string& out, std::string_view text) {
  // Checked first because the loop below copies bytes of 0x80 and above unchanged, which makes
  // valid JSON only if they are well-formed.
  if (!IsUtf8(text)) {
    // Rare: let the JSON writer place the replacement characters.
    out += Dump(AnalyticsProperties(std::string(text)));
    return;
  }
  out.push_back('"');
  for (char ch : text) {
    switch (ch) {
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      default:
        // The cast matters where char is signed: bytes from 0x80 up would be negative there and be
        // escaped as control characters.
        if (static_cast<unsigned char>(ch) <= 0x1F) {
          static constexpr char kHex[] = "0123456789abcdef";
          const char escaped[6] = {'\\', 'u', '0', '0', kHex[(ch >> 4) & 0xF], kHex[ch & 0xF]};
          out.append(escaped, sizeof escaped);
        } else {
          out.push_back(ch);
        }
    }
  }
  out.push_back('"');
}

void AnalyticsValues::AppendJson(std::string& out, const Entry& e) {
  switch (e.kind) {
    case Kind::Int: AppendInt(out, e.i); return;
    case Kind::Unsigned: AppendUnsigned(out, e.u); return;
    case Kind::Float:
      // JSON has no form for infinity or NaN.
      if (!std::isfinite(e.f)) {
        out += "null";
      } else {
        char text[64];
        // The JSON library's internal number writer, so floats look the same here as inside nested
        // values; whole numbers keep their fraction, as in 1.0. Being internal, it may change with
        // the library.
        char* end = nlohmann::detail::to_chars(text, text + sizeof text, e.f);
        out.append(text, end);
      }
      return;
    case Kind::Bool: out += e.b ? "true" : "false"; return;
    case Kind::Text: AppendJsonString(out, e.text); return;
    case Kind::Json: out += Dump(e.json); return;
  }
}

void AnalyticsValues::AppendJson(std::string& out) const {
  out.push_back('{');
  for (size_t i = 0; i < size_; ++i) {
    if (i > 0) out.push_back(',');
    AppendJsonString(out, entries_[i].key);
    out.push_back(':');
    AppendJson(out, entries_[i]);
  }
  out.push_back('}');
}

// --- AnalyticsLog ---

AnalyticsLog::AnalyticsLog(std::filesystem::path dataFolder, std::string fileName)
    : dataFolder_(std::move(dataFolder)), fileName_(std::move(fileName)) {
  bytes_.reserve(64 * 1024);
  spans_.reserve(512);
  line_.reserve(1024);
}

std::filesystem::path AnalyticsLog::DataFolder() const {
  // A folder given at construction wins; otherwise the running engine's is used, and without an
  // engine the empty path means there is no file.
  if (!dataFolder_.empty()) return dataFolder_;
  Engine* e = Engine::Current();
  return e ? e->persistentDataPath() : std::filesystem::path{};
}

std::filesystem::path AnalyticsLog::filePath() const {
  std::filesystem::path folder = DataFolder();
  return folder.empty() ? folder : folder / fileName_;
}

const std::filesystem::path& AnalyticsLog::FileFor(const std::filesystem::path& folder) {
  // The path is rebuilt only when the folder changes, not for every event. The engine's folder is
  // passed in anew for each line, so a change is noticed.
  if (!fileCached_ || folder.native() != cachedFolder_.native()) {
    fileCached_ = true;
    cachedFolder_ = folder;
    cachedFile_ = folder.empty() ? folder : folder / fileName_;
  }
  return cachedFile_;
}

// Forgets the oldest call by moving the two begin marks; the storage behind them is cut away only
// now and then, which spreads the cost of moving the rest.
void AnalyticsLog::DropOldest() {
  ++spansBegin_;
  // Also the running number of the first call still kept, on which records() relies.
  ++dropped_;
  bytesBegin_ = spansBegin_ < spans_.size() ? spans_[spansBegin_].offset : bytes_.size();
  // Reclaim the dead fronts once they are the larger part, so the storage
  // stays within twice what is kept.
  if (spansBegin_ >= 1024 && spansBegin_ * 2 >= spans_.size()) {
    spans_.erase(spans_.begin(), spans_.begin() + static_cast<std::ptrdiff_t>(spansBegin_));
    spansBegin_ = 0;
  }
  if (bytesBegin_ >= 64 * 1024 && bytesBegin_ * 2 >= bytes_.size()) {
    bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(bytesBegin_));
    // Offsets count from the start of bytes_, so they move with the cut: with 65536 bytes removed,
    // a span at 70000 is now at 4464.
    for (size_t i = spansBegin_; i < spans_.size(); ++i) spans_[i].offset -= bytesBegin_;
    bytesBegin_ = 0;
  }
}

void AnalyticsLog::ClearRecords() {
  // Calls cleared count as dropped, so numbers go on rising: 5 dropped and 3 kept become 8, and
  // the next call is number 8.
  dropped_ += spans_.size() - spansBegin_;
  spans_.clear();
  spansBegin_ = 0;
  bytes_.clear();
  bytesBegin_ = 0;
  view_.clear();
  // Keeps the emptied view in step, so that records() begins with the next call kept.
  viewFirst_ = dropped_;
}

// Mirrors the writing half of Keep field by field; a change to the order or a type in one needs
// the same change in the other.
AnalyticsRecord AnalyticsLog::Decode(const Span& span) const {
  Reader in(bytes_.data() + span.offset);
  AnalyticsRecord r;
  r.timeMs = in.Get<int64_t>();
  r.call = in.Text();
  r.name = in.Text();
  r.checkId = in.Text();
  const uint32_t count = in.Get<uint32_t>();
  for (uint32_t i = 0; i < count; ++i) {
    std::string key = in.Text();
    // Creates the property before its value is read, which keeps the stored order.
    AnalyticsProperties& v = r.properties[key];
    switch (static_cast<AnalyticsValues::Kind>(in.Get<uint8_t>())) {
      case AnalyticsValues::Kind::Int: v = in.Get<int64_t>(); break;
      case AnalyticsValues::Kind::Unsigned: v = in.Get<uint64_t>(); break;
      case AnalyticsValues::Kind::Float: v = in.Get<double>(); break;
      case AnalyticsValues::Kind::Bool: v = in.Get<uint8_t>() != 0; break;
      case AnalyticsValues::Kind::Text: v = in.Text(); break;
      case AnalyticsValues::Kind::Json: {
        const std::string cbor = in.Text();
        v = AnalyticsProperties::from_cbor(cbor.begin(), cbor.end());
        break;
      }
    }
  }
  return r;
}

// Brings a cached view up to date, decoding just the calls added since the last request. Calls are
// matched by running number, not by index: with numbers 10 to 13 kept and 8 to 11 in the view, 8
// and 9 leave and 12 and 13 are decoded.
const std::deque<AnalyticsRecord>& AnalyticsLog::records() const {
  const uint64_t first = dropped_;
  const uint64_t end = dropped_ + (spans_.size() - spansBegin_);
  while (!view_.empty() && viewFirst_ < first) {
    view_.pop_front();
    ++viewFirst_;
  }
  // When everything in the view has been dropped, jump to the first call still kept; starting
  // lower would make n - first wrap round.
  if (view_.empty() && viewFirst_ < first) viewFirst_ = first;
  for (uint64_t n = viewFirst_ + view_.size(); n < end; ++n)
    view_.push_back(Decode(spans_[spansBegin_ + static_cast<size_t>(n - first)]));
  return view_;
}

void AnalyticsLog::Keep(std::string_view call, std::string_view name, const AnalyticsValues& properties,
                        std::string_view checkId, bool writeLine, const AnalyticsValues* extra) {
  // Taken once, so the line and the record in memory carry the same time.
  const int64_t timeMs = NowMs();
  if (writeLine) {
    std::string& line = line_;
    line.clear();
    line += "{\"call\":";
    AnalyticsValues::AppendJsonString(line, call);
    line += ",\"name\":";
    AnalyticsValues::AppendJsonString(line, name);
    line += ",\"properties\":";
    properties.AppendJson(line);
    line += ",\"time\":";
    AppendInt(line, timeMs);
    if (!checkId.empty()) {
      line += ",\"first_check_id\":";
      AnalyticsValues::AppendJsonString(line, checkId);
    }
    // Extra values stand beside "call" and "name" at the top level of the line. They are not part
    // of the record in memory.
    if (extra) {
      for (size_t i = 0; i < extra->size(); ++i) {
        line.push_back(',');
        AnalyticsValues::AppendJsonString(line, (*extra)[i].key);
        line.push_back(':');
        AnalyticsValues::AppendJson(line, (*extra)[i]);
      }
    }
    line += "}\n";

    static const std::filesystem::path kNoFolder;
    // The engine is asked only when no folder was given at construction.
    Engine* e = dataFolder_.empty() ? Engine::Current() : nullptr;
    const std::filesystem::path& path =
        FileFor(!dataFolder_.empty() ? dataFolder_ : e ? e->persistentDataPath() : kNoFolder);
    bool written = false;
    if (!path.empty()) {
      // Done once for a path and before the first append; otherwise the new line would be joined
      // to a torn one and both would be lost to a reader.
      if (path.native() != checkedFile_.native()) {
        checkedFile_ = path;
        DropTornLastLine(path);
      }
      written = AppendLine(path, line);
    }
    // One warning until the file works again, not one per event.
    if (!written && !writeFailedReported_) {
      LogWarning("analytics: cannot write " + (path.empty() ? fileName_ : path.string()));
    }
    // Cleared by a successful write, so a later failure is reported again.
    writeFailedReported_ = !written;
  }

  // From here the call is encoded for memory, whether or not its line reached the file.
  const size_t offset = bytes_.size();
  Put<int64_t>(bytes_, timeMs);
  PutText(bytes_, call);
  PutText(bytes_, name);
  PutText(bytes_, checkId);
  Put<uint32_t>(bytes_, static_cast<uint32_t>(properties.size()));
  for (size_t i = 0; i < properties.size(); ++i) {
    const AnalyticsValues::Entry& v = properties[i];
    PutText(bytes_, v.key);
    Put<uint8_t>(bytes_, static_cast<uint8_t>(v.kind));
    switch (v.kind) {
      case AnalyticsValues::Kind::Int: Put<int64_t>(bytes_, v.i); break;
      case AnalyticsValues::Kind::Unsigned: Put<uint64_t>(bytes_, v.u); break;
      case AnalyticsValues::Kind::Float: Put<double>(bytes_, v.f); break;
      case AnalyticsValues::Kind::Bool: Put<uint8_t>(bytes_, v.b ? 1 : 0); break;
      case AnalyticsValues::Kind::Text: PutText(bytes_, v.text); break;
      case AnalyticsValues::Kind::Json: {
        // Nested values are stored as CBOR behind a length, so Decode can read them like a text.
        const std::vector<uint8_t> cbor = AnalyticsProperties::to_cbor(v.json);
        PutText(bytes_, std::string_view(reinterpret_cast<const char*>(cbor.data()), cbor.size()));
        break;
      }
    }
  }
  spans_.push_back(Span{offset, bytes_.size() - offset});
  // Each call adds one record, so dropping one is enough to return to the limit.
  if (spans_.size() - spansBegin_ > kMaxRecords) DropOldest();
}

// --- FirstAnalytics ---

FirstAnalytics::FirstAnalytics(std::filesystem::path dataFolder) : AnalyticsLog(std::move(dataFolder), kFileName) {
  Prewarm(sent_);
  Prewarm(identity_);
}

void FirstAnalytics::LoadIds() {
  if (idsLoaded_) return;
  // Set before the work, so the file is tried once per object, whatever the result.
  idsLoaded_ = true;
  std::filesystem::path folder = DataFolder();
  std::filesystem::path path = folder.empty() ? folder : folder / kIdsFileName;
  if (!path.empty()) {
    std::ifstream in(path, std::ios::binary);
    // A file that does not open leads to new ids without a warning; one that opens but holds no
    // usable ids is reported.
    if (in) {
      std::ostringstream text;
      text << in.rdbuf();
      // Read within the limits of any outside text; anything else reads as no ids.
      std::optional<nlohmann::ordered_json> parsed = ParseJsonObject(text.str());
      nlohmann::json ids = parsed ? nlohmann::json(*parsed) : nlohmann::json();
      // Both ids must be non-empty strings. If either is missing or of another type, both are made
      // anew, so an old id is not paired with a new one.
      if (ids.is_object() && IsId(ids.value("device_id", nlohmann::json())) &&
          IsId(ids.value("distinct_id", nlohmann::json()))) {
        deviceId_ = ids["device_id"].get<std::string>();
        distinctId_ = ids["distinct_id"].get<std::string>();
        return;
      }
      LogWarning("analytics: " + path.string() + " is unreadable; making new ids");
    }
  }
  deviceId_ = RandomId();
  distinctId_ = RandomId();
  // Without a folder, or when the write below fails, the new ids still serve this object but are
  // not there to be loaded next time.
  if (path.empty()) return;
  // Written aside and renamed, so a crash leaves the old file or the new one.
  if (!WriteAtomically(path, nlohmann::json{{"device_id", deviceId_}, {"distinct_id", distinctId_}}.dump() + "\n"))
    LogWarning("analytics: the ids are not kept in " + path.string());
}

std::string FirstAnalytics::GetDeviceId() { return deviceId(); }
std::string FirstAnalytics::GetDistinctId() { return distinctId(); }

const std::string& FirstAnalytics::deviceId() {
  LoadIds();
  return deviceId_;
}

const std::string& FirstAnalytics::distinctId() {
  LoadIds();
  return distinctId_;
}

const AnalyticsValues& FirstAnalytics::Identity() {
  LoadIds();
  // Rebuilt for each use, because a login can change the account between two events.
  identity_.Clear();
  identity_.SetText("distinct_id", distinctId_);
  if (!accountId_.empty()) identity_.SetText("account_id", accountId_);
  return identity_;
}

// Turns JSON into the common value form in a shared scratch list, so each JSON overload can pass
// straight on to its AnalyticsValues one.
const AnalyticsValues& FirstAnalytics::FromJson(const AnalyticsProperties& properties) {
  fromJson_.Clear();
  fromJson_.MergeJson(properties);
  return fromJson_;
}

void FirstAnalytics::Login(const std::string& accountId) {
  if (accountId.empty()) {
    LogWarning("analytics: login with an empty account id ignored");
    return;
  }
  // From now on each line written carries this account; the login itself is kept in memory only.
  accountId_ = accountId;
  sent_.Clear();
  Keep("login", accountId, sent_, {}, false);
}

void FirstAnalytics::SendEvent(const char* call, std::string_view eventName, const AnalyticsValues& properties,
                               std::string_view checkId) {
  // Three layers, the later overriding the earlier: super properties, dynamic ones, then the
  // event's own. With level set to 1, 2 and 3 in that order, 3 is sent.
  sent_ = superProperties_;
  // Fixed dynamic values take precedence, and the provider is then not called. A provider is asked
  // anew for each event.
  if (hasDynamicValues_) {
    sent_.Merge(dynamicValues_);
  } else if (dynamic_) {
    sent_.MergeJson(dynamic_());
  }
  sent_.Merge(properties);
  // Identity goes in as extra, so the ids stand outside the properties and no property can
  // override them there.
  Keep(call, eventName, sent_, checkId, true, &Identity());
}

void FirstAnalytics::Track(std::string_view eventName, const AnalyticsValues& properties) {
  SendEvent("track", eventName, properties, "");
}

void FirstAnalytics::Track(std::string_view eventName, const AnalyticsProperties& properties) {
  Track(eventName, FromJson(properties));
}

void FirstAnalytics::TrackFirst(std::string_view eventName, const AnalyticsValues& properties,
                                std::string_view checkId) {
  // Without a check id the service falls back to the device.
  if (checkId.empty()) LoadIds();
  // deviceId_ is read directly here, which is why the ids had to be loaded above.
  SendEvent("track_first", eventName, properties, checkId.empty() ? std::string_view(deviceId_) : checkId);
}

void FirstAnalytics::TrackFirst(std::string_view eventName, const AnalyticsProperties& properties,
                                std::string_view checkId) {
  TrackFirst(eventName, FromJson(properties), checkId);
}

// User calls have no event name and take no super or dynamic properties.
void FirstAnalytics::SendUser(const char* call, const AnalyticsValues& properties) {
  Keep(call, "", properties, "", true, &Identity());
}

void FirstAnalytics::UserSet(const AnalyticsValues& properties) { SendUser("user_set", properties); }
void FirstAnalytics::UserSet(const AnalyticsProperties& properties) { UserSet(FromJson(properties)); }
// No check for an earlier value is made here; only the call's name tells it from a plain set.
void FirstAnalytics::UserSetOnce(const AnalyticsValues& properties) { SendUser("user_set_once", properties); }
void FirstAnalytics::UserSetOnce(const AnalyticsProperties& properties) { UserSetOnce(FromJson(properties)); }

void FirstAnalytics::UserAdd(const AnalyticsValues& properties) {
  sent_.Clear();
  for (size_t i = 0; i < properties.size(); ++i) {
    const AnalyticsValues::Entry& v = properties[i];
    // Booleans, texts and nested values cannot be added up. They are left out one by one, and the
    // numbers beside them are still sent.
    const bool number = v.kind == AnalyticsValues::Kind::Int || v.kind == AnalyticsValues::Kind::Unsigned ||
                        v.kind == AnalyticsValues::Kind::Float;
    if (number) {
      sent_.Set(v);
    } else {
      LogWarning("analytics: user add of \"" + v.key + "\" dropped: not a number");
    }
  }
  SendUser("user_add", sent_);
}

void FirstAnalytics::UserAdd(const AnalyticsProperties& properties) { UserAdd(FromJson(properties)); }

void FirstAnalytics::SetSuperProperties(const AnalyticsValues& properties) {
  // Adds to the earlier super properties, replacing those with the same key, while the record
  // shows just what this call passed.
  superProperties_.Merge(properties);
  Keep("super_properties", "", properties, "", false);
}

void FirstAnalytics::SetSuperProperties(const AnalyticsProperties& properties) {
  SetSuperProperties(FromJson(properties));
}

void FirstAnalytics::SetDynamicSuperProperties(DynamicSuperProperties provider) {
  // Provider and fixed values exclude each other, and the last one set counts. An empty function
  // switches dynamic properties off.
  dynamic_ = std::move(provider);
  hasDynamicValues_ = false;
  sent_.Clear();
  Keep("dynamic_super_properties", "", sent_, "", false);
}

void FirstAnalytics::SetDynamicSuperValues(const AnalyticsValues& values) {
  dynamic_ = nullptr;
  dynamicValues_ = values;
  hasDynamicValues_ = true;
  // The record notes that the source changed, not its values.
  sent_.Clear();
  Keep("dynamic_super_properties", "", sent_, "", false);
}

// --- SecondAnalytics ---

const char* ProgressionStatusName(ProgressionStatus status) {
  switch (status) {
    case ProgressionStatus::Start: return "start";
    case ProgressionStatus::Complete: return "complete";
    case ProgressionStatus::Fail: return "fail";
  }
  // Reached only by a value outside the enum.
  return "complete";
}

const char* AdActionName(AdAction action) {
  switch (action) {
    case AdAction::Clicked: return "clicked";
    case AdAction::Show: return "show";
  }
  return "show";
}

const char* AdTypeName(AdType type) {
  switch (type) {
    case AdType::RewardedVideo: return "rewarded_video";
  }
  return "rewarded_video";
}

SecondAnalytics::SecondAnalytics(std::filesystem::path dataFolder)
    : AnalyticsLog(std::move(dataFolder), kFileName) {
  name_.reserve(256);
  Prewarm(values_);
}

void SecondAnalytics::Initialize() {
  // A second call does nothing, so there is one "initialize" record per object.
  if (initialized_) return;
  initialized_ = true;
  values_.Clear();
  Keep("initialize", "", values_, "", false);
}

// Tells whether an event may be sent. Events that come too early are dropped, not held back for
// later.
bool SecondAnalytics::Ready(const char* what, std::string_view id) {
  // One warning until the service is initialised, not one per event.
  if (!initialized_ && !dropReported_) {
    dropReported_ = true;
    LogWarning("analytics: second service not initialised; dropped " + std::string(what) + " " + std::string(id) +
               " and any later event until it is");
  }
  return initialized_;
}

// Sends what name_ and values_ hold, so callers must fill both first.
void SecondAnalytics::Send(const char* call) { Keep(call, name_, values_, "", true); }

void SecondAnalytics::AddDesignEvent(std::string_view eventId) {
  if (!Ready("design event", eventId)) return;
  name_.assign(eventId);
  values_.Clear();
  Send("design");
}

void SecondAnalytics::AddDesignEvent(std::string_view eventId, float value) {
  if (!Ready("design event", eventId)) return;
  name_.assign(eventId);
  values_.Clear();
  // Widening to double shows the float's real value: 0.1f is written as 0.10000000149011612.
  values_.SetFloat("value", value);
  Send("design");
}

void SecondAnalytics::AddProgressionEvent(ProgressionStatus status, std::string_view progression01,
                                          std::string_view progression02, std::string_view progression03) {
  // Built before the readiness check because the warning quotes it. An empty part keeps its colon:
  // Start with "World1" and two empty parts gives "start:World1::".
  name_.assign(ProgressionStatusName(status));
  for (std::string_view part : {progression01, progression02, progression03}) {
    name_.push_back(':');
    name_.append(part);
  }
  if (!Ready("progression event", name_)) return;
  values_.Clear();
  values_.SetText("status", ProgressionStatusName(status));
  values_.SetText("progression01", progression01);
  values_.SetText("progression02", progression02);
  values_.SetText("progression03", progression03);
  Send("progression");
}

void SecondAnalytics::AddAdEvent(AdAction action, AdType type, std::string_view adSdkName,
                                 std::string_view adPlacement) {
  // Joins action, type, SDK and placement with colons, in the form
  // "show:rewarded_video:sdk:placement"; the same parts follow as separate values.
  name_.assign(AdActionName(action));
  for (std::string_view part : {std::string_view(AdTypeName(type)), adSdkName, adPlacement}) {
    name_.push_back(':');
    name_.append(part);
  }
  if (!Ready("ad event", name_)) return;
  values_.Clear();
  values_.SetText("action", AdActionName(action));
  values_.SetText("ad_type", AdTypeName(type));
  values_.SetText("ad_sdk_name", adSdkName);
  values_.SetText("ad_placement", adPlacement);
  Send("ad");
}

}  // namespace engine
