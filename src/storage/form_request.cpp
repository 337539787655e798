/*
 * Builds a multipart/form-data body as a list of pieces, in which literal text alternates with
 * file content, and serves it as one continuous stream. finalize draws the boundary, writes the
 * framing around fields and files, and hands the pieces to a FormBody, whose summed length becomes
 * the declared content length. Afterwards the body is read front to back, and rewind returns it to
 * the start so that it can be sent again.
 */
#include "storage/form_request.h"

#include <algorithm>
#include <random>
#include <stdexcept>

#include "storage/file/content_check.h"

namespace lomars {

namespace {

constexpr std::string_view boundaryPrefix = "lomars-libcurl-bnd-";
// The longest boundary that RFC 2046 allows.
constexpr std::size_t boundaryLength = 70;
constexpr std::string_view boundaryAlphabet =
    "+_-.0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

static_assert(boundaryPrefix.size() == 19);
static_assert(boundaryAlphabet.size() == 66);

// The process's one generator: seeded from the system once, on first use.
std::mt19937_64& processRandom() {
  static std::mt19937_64 generator{std::random_device{}()};
  return generator;
}

std::string fieldHeader(const std::string& name) {
  return "content-disposition: form-data; name=\"" + encodeHeaderName(name) + "\"\r\n\r\n";
}

std::string fileHeader(const FilePart& part) {
  return "content-type: " + part.mediaType.toText() + "\r\ncontent-disposition: form-data; name=\"\"; filename=\"" +
         encodeHeaderName(part.filename) + "\"\r\n\r\n";
}

// A stretch of the body: text known now, or a file's bytes read while they are sent.
struct Piece {
  // Counts only while file is null: size() and FormBody::read both choose by that pointer.
  std::string text;
  std::unique_ptr<ContentCheck> file;
  std::uint64_t size() const { return file ? file->size() : text.size(); }
};

// The body as the pieces that make it up, built once: its length is the sum of theirs.
class FormBody : public BodyStream {
 public:
  explicit FormBody(std::vector<Piece> pieces) : pieces_(std::move(pieces)) {}

  std::uint64_t length() const {
    std::uint64_t sum = 0;
    for (const Piece& piece : pieces_) sum += piece.size();
    return sum;
  }

  std::size_t read(char* buffer, std::size_t size) override {
    std::size_t done = 0;
    // One call may cross pieces: with room for 100 bytes, a 60-byte text followed by a longer file
    // gives 60 bytes of text and asks the file for 40. A return below size means that the pieces
    // have run out.
    while (done < size && index_ < pieces_.size()) {
      Piece& piece = pieces_[index_];
      std::size_t n = 0;
      if (piece.file) {
        n = piece.file->read(buffer + done, size - done);
      } else {
        n = static_cast<std::size_t>(std::min<std::uint64_t>(piece.size() - offset_, size - done));
        std::copy_n(piece.text.data() + offset_, n, buffer + done);
      }
      done += n;
      offset_ += n;
      if (offset_ == piece.size()) {
        ++index_;
        offset_ = 0;
      }
    }
    return done;
  }

  void rewind() override {
    index_ = 0;
    offset_ = 0;
    // A file piece keeps a reading position of its own, so resetting the two counters alone would
    // resume it midway.
    for (Piece& piece : pieces_)
      if (piece.file) piece.file->rewind();
  }

 private:
  std::vector<Piece> pieces_;
  std::size_t index_ = 0;
  std::uint64_t offset_ = 0;
};

}  // namespace

std::string makeBoundary() {
  std::uniform_int_distribution<std::size_t> pick(0, boundaryAlphabet.size() - 1);
  std::string boundary(boundaryPrefix);
  while (boundary.size() < boundaryLength) boundary += boundaryAlphabet[pick(processRandom())];
  return boundary;
}

std::string encodeHeaderName(std::string_view name) {
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    // A CR LF pair counts as one break, and a lone CR or LF gives the same output: a, CR, LF, b
    // becomes a%0D%0Ab.
    if (c == '\r' || c == '\n') {
      out += "%0D%0A";
      if (c == '\r' && i + 1 < name.size() && name[i + 1] == '\n') ++i;
    } else if (c == '"') {
      out += "%22";
    } else {
      out += c;
    }
  }
  return out;
}

BodyStream& FormRequest::finalize() {
  if (finalized()) throw std::logic_error("a form request is finalized once");
  boundary_ = makeBoundary();
  headers.set("content-type", "multipart/form-data; boundary=" + boundary_);

  const std::string delimiter = "--" + boundary_ + "\r\n";
  std::vector<Piece> pieces;
  std::string text;
  for (const auto& [name, value] : fields) text += delimiter + fieldHeader(name) + value + "\r\n";
  for (const FilePart& part : files) {
    text += delimiter + fileHeader(part);
    pieces.push_back(Piece{std::move(text), nullptr});
    pieces.push_back(Piece{{}, std::make_unique<ContentCheck>(part.content)});
    // Refills the string just moved from. This line break ends the file's content before the next
    // delimiter, so two files give five pieces: text, file, text, file, text.
    text = "\r\n";
  }
  text += "--" + boundary_ + "--\r\n";
  pieces.push_back(Piece{std::move(text), nullptr});
  auto formed = std::make_unique<FormBody>(std::move(pieces));
  contentLength = formed->length();
  body = formed.get();
  // Moving the pointer leaves the object in place, so body stays valid.
  formBody_ = std::move(formed);
  return *body;
}

}  // namespace lomars
