#include "engine/ordered_json_reader.h"

#include <unordered_map>
#include <utility>
#include <vector>

namespace engine {
namespace {

using Json = nlohmann::ordered_json;
using Object = Json::object_t;
// The ordered map is a vector of pairs underneath; appending to the vector
// itself skips the map's search for the key.
using Elements = Object::Container;

// Objects up to this size look for repeated keys pair by pair.
constexpr size_t kSmallObject = 8;

// A repeated key keeps its first place and takes its last value.
void MergeRepeatedKeys(Object& object) {
  Elements& elements = object;
  const size_t n = elements.size();
  if (n < 2) return;
  bool repeated = false;
  std::unordered_map<std::string_view, size_t> first;
  if (n <= kSmallObject) {
    for (size_t i = 1; i < n && !repeated; ++i)
      for (size_t j = 0; j < i && !repeated; ++j) repeated = elements[i].first == elements[j].first;
  } else {
    first.reserve(n);
    for (size_t i = 0; i < n && !repeated; ++i) repeated = !first.emplace(elements[i].first, i).second;
  }
  if (!repeated) return;
  first.clear();
  first.reserve(n);
  Elements merged;
  merged.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    auto [it, fresh] = first.emplace(elements[i].first, merged.size());
    if (fresh) {
      merged.emplace_back(elements[i].first, std::move(elements[i].second));
    } else {
      merged[it->second].second = std::move(elements[i].second);
    }
  }
  // `first` points into the old elements: it goes before they do.
  first.clear();
  elements = std::move(merged);
}

class Builder {
 public:
  explicit Builder(int maxDepth) : maxDepth_(maxDepth < 0 ? 0 : static_cast<size_t>(maxDepth)) {}

  bool null() { return Put(Json(nullptr)); }
  bool boolean(bool v) { return Put(Json(v)); }
  bool number_integer(Json::number_integer_t v) { return Put(Json(v)); }
  bool number_unsigned(Json::number_unsigned_t v) { return Put(Json(v)); }
  bool number_float(Json::number_float_t v, const Json::string_t&) { return Put(Json(v)); }
  bool string(Json::string_t& v) { return Put(Json(std::move(v))); }
  bool binary(Json::binary_t& v) { return Put(Json::binary(std::move(v))); }

  bool start_object(std::size_t) { return Open(Json::object()); }
  bool start_array(std::size_t) { return Open(Json::array()); }
  bool end_object() {
    MergeRepeatedKeys(open_.back()->get_ref<Object&>());
    open_.pop_back();
    return true;
  }
  bool end_array() {
    open_.pop_back();
    return true;
  }

  bool key(Json::string_t& k) {
    if (TooDeep()) return false;
    Elements& elements = open_.back()->get_ref<Object&>();
    elements.emplace_back(std::move(k), nullptr);
    slot_ = &elements.back().second;
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
    error_ = e.what();
    return false;
  }

  Json& root() { return root_; }
  const std::string& error() const { return error_; }

 private:
  // A value (or key) inside containers nested deeper than the limit.
  bool TooDeep() {
    if (open_.size() <= maxDepth_) return false;
    error_ = "the JSON nests deeper than " + std::to_string(maxDepth_) + " levels";
    return true;
  }

  // The value goes where the text puts it: the root, the end of the array
  // being read, or the key just read.
  Json* Place(Json&& value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Json& container = *open_.back();
    if (container.is_array()) {
      Json::array_t& array = container.get_ref<Json::array_t&>();
      array.push_back(std::move(value));
      return &array.back();
    }
    *slot_ = std::move(value);
    return slot_;
  }

  bool Put(Json&& value) {
    if (TooDeep()) return false;
    Place(std::move(value));
    return true;
  }

  // Containers nested one deeper than the limit may still be empty; what
  // they hold is refused by TooDeep.
  bool Open(Json&& container) {
    if (TooDeep()) return false;
    open_.push_back(Place(std::move(container)));
    return true;
  }

  const size_t maxDepth_;
  Json root_;
  // The containers being read, outermost first. A container's own elements
  // only grow while it is the innermost one, so these stay valid.
  std::vector<Json*> open_;
  Json* slot_ = nullptr;
  std::string error_;
};

}  // namespace

std::optional<Json> ReadOrderedJsonObject(std::string_view text, std::string* error, int maxDepth) {
  Builder builder(maxDepth);
  bool ok = false;
  try {
    ok = Json::sax_parse(text, &builder);
  } catch (const Json::exception& e) {
    if (error) *error = e.what();
    return std::nullopt;
  }
  if (!ok) {
    if (error) *error = builder.error().empty() ? "the JSON does not read" : builder.error();
    return std::nullopt;
  }
  if (!builder.root().is_object()) {
    if (error) *error = std::string("the JSON is not an object but ") + builder.root().type_name();
    return std::nullopt;
  }
  return std::move(builder.root());
}

}  // namespace engine
