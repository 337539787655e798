#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lomars {

struct MediaParameter {
  std::string name;
  std::string value;

  friend bool operator==(const MediaParameter&, const MediaParameter&) = default;
};

// A parsed content type such as `text/html; charset=utf-8`. Immutable: the only ways to get one
// are the type/subtype constructor and parseMediaDescriptor.
class MediaDescriptor {
 public:
  // Lower-cases both (ASCII letters only) and carries no parameters.
  MediaDescriptor(std::string_view type, std::string_view subtype);

  const std::string& type() const { return type_; }
  const std::string& subtype() const { return subtype_; }
  // In order of first appearance; no two names are equal ignoring ASCII case.
  const std::vector<MediaParameter>& parameters() const { return parameters_; }

  // The value of the parameter whose name equals `name` ignoring ASCII case.
  std::optional<std::string> parameter(std::string_view name) const;

  // The header form: `type/subtype`, then `; name=value` for each parameter, the value quoted
  // only when it holds a character that a bare token can't.
  std::string toText() const;

  friend bool operator==(const MediaDescriptor&, const MediaDescriptor&) = default;

 private:
  friend MediaDescriptor parseMediaDescriptor(std::string_view text);
  MediaDescriptor(std::string_view type, std::string_view subtype,
                  std::vector<MediaParameter> parameters);

  std::string type_;
  std::string subtype_;
  std::vector<MediaParameter> parameters_;
};

// Reads a content type as HTTP/1.1 writes it. Throws FormatError, with `text` as the source and
// the byte offset where reading stopped, at the first thing that doesn't fit.
MediaDescriptor parseMediaDescriptor(std::string_view text);

}  // namespace lomars
