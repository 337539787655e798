#include "storage/form_request.h"

#include <algorithm>
#include <array>
#include <future>
#include <random>
#include <stdexcept>

#include "errors.h"
#include "storage/file/content_hash.h"

namespace lomars {

namespace {

constexpr std::string_view boundaryPrefix = "lomars-libcurl-bnd-";
constexpr std::size_t boundaryLength = 70;
constexpr std::string_view boundaryAlphabet =
    "+_-.0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr std::size_t delimiterLength = 2 + boundaryLength + 2;  // "--", boundary, CR LF
constexpr std::size_t closingLength = 2 + boundaryLength + 4;    // "--", boundary, "--", CR LF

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
  return "content-type: " + part.mediaType.toText() +
         "\r\ncontent-disposition: form-data; name=\"" + encodeHeaderName(part.fieldName) +
         "\"; filename=\"" + encodeHeaderName(part.filename) + "\"\r\n\r\n";
}

// Files at least this long are read the second time (to check them against the bytes sent) in two
// halves side by side, one on a thread of its own: the second read can't overlap the transfer, so
// its time adds to the upload's, and the process is then waiting for nothing else. Below this the
// thread would cost more than it saves.
constexpr std::uint64_t splitReadFrom = 8u << 20;

// Where a file's second half starts; its length when it is read in one go.
std::uint64_t secondHalf(const FilePart& part) {
  return part.length >= splitReadFrom ? part.length / 2 : part.length;
}

// The body as a list of pieces: text that is known now, and stretches of files read while sending.
struct Piece {
  std::string text;
  const FilePart* file = nullptr;
  std::uint64_t size() const { return file ? file->length : text.size(); }
};

class FormBody : public BodyStream {
 public:
  explicit FormBody(std::vector<Piece> pieces) : pieces_(std::move(pieces)) {}

  std::size_t read(char* buffer, std::size_t size) override {
    std::size_t done = 0;
    while (done < size && index_ < pieces_.size()) {
      const Piece& piece = pieces_[index_];
      std::uint64_t left = piece.size() - offset_;
      std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, size - done));
      if (piece.file)
        readFile(*piece.file, buffer + done, want);
      else
        std::copy_n(piece.text.data() + offset_, want, buffer + done);
      done += want;
      offset_ += want;
      if (offset_ == piece.size()) {
        if (piece.file) checkUnchanged(*piece.file);
        ++index_;
        offset_ = 0;
      }
    }
    return done;
  }

  void rewind() override {
    index_ = 0;
    offset_ = 0;
    for (ContentHash& hash : sent_) hash.reset();
  }

 private:
  // The length went out in the request's head, so a file that shrinks or grows meanwhile must stop
  // the upload: sending a short, padded or cut body as if it were the file would store wrong bytes.
  void readFile(const FilePart& part, char* buffer, std::size_t want) {
    if (part.content->readAt(buffer, want, offset_) != want) throw changed(part);
    std::uint64_t split = secondHalf(part);
    std::size_t first = offset_ < split ? static_cast<std::size_t>(std::min<std::uint64_t>(want, split - offset_)) : 0;
    sent_[0].add(buffer, first);
    sent_[1].add(buffer + first, want - first);
  }
  // A file rewritten in place at the same length would pass the length checks and be stored torn, a
  // mix of versions that never existed on disk. So once its last byte is read, and before the closing
  // delimiter can complete the body, the file must still be as it was when it was opened; throwing
  // here aborts the request, and the service never sees a whole body. It runs on every pass, as a
  // redirect re-reads the body.
  //
  // Its times and length tell of most writes, and are asked first as they cost nothing. Not of all:
  // a write through a shared mapping to pages already dirty moves no time until they are written
  // back. So the file is then read again through the same descriptor and hashed, and that must match
  // the hash of the bytes sent: any byte changed after it went out and before the second read reached
  // it makes them differ. A write during that second read either lands ahead of it (a difference)
  // or behind it, where the times are asked once more; what passes both was the file's content.
  // That holds whatever the order in which the second read takes the bytes, as long as it starts
  // after the last byte went out: so a large file's two halves are read side by side, each hashed
  // and compared with the hash of its own half as sent.
  //
  // The second read proves nothing that a read lease held since the file was opened doesn't already
  // prove: no one can have written to the file meanwhile. It is skipped then, which spares a large
  // file a read of its whole length; the bytes sent are still hashed, for the pass on which a writer
  // turns up and the lease is given up.
  void checkUnchanged(const FilePart& part) {
    const OpenFile& file = *part.content;
    char extra;
    if (file.readAt(&extra, 1, part.length) != 0 || file.hasChanged()) throw changed(part);
    if (!file.unwrittenSinceOpened()) checkSecondRead(part);
    for (ContentHash& hash : sent_) hash.reset();
  }
  void checkSecondRead(const FilePart& part) {
    const OpenFile& file = *part.content;
    std::uint64_t split = secondHalf(part);
    std::future<ContentDigest> second;
    // On a thread of its own, or, where none can be started, here once the first half is done.
    if (split < part.length)
      second = std::async(std::launch::async | std::launch::deferred,
                          [&file, split, &part] { return file.digest(split, part.length); });
    bool same = file.digest(0, split) == sent_[0].digest();
    if (second.valid()) same = second.get() == sent_[1].digest() && same;
    if (!same || file.hasChanged()) throw changed(part);
  }
  static FileError changed(const FilePart& part) {
    return FileError(part.content->path() + " changed while it was being sent");
  }

  std::vector<Piece> pieces_;
  std::size_t index_ = 0;
  std::uint64_t offset_ = 0;
  // Of the bytes of the current file handed out so far on this pass: of its first half, and of its
  // second (none for a file read again in one go).
  std::array<ContentHash, 2> sent_;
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

std::unique_ptr<BodyStream> FormRequest::finalize() {
  if (finalized) throw std::logic_error("a form request is finalized once");
  boundary_ = makeBoundary();
  headers.set("content-type", "multipart/form-data; boundary=" + boundary_);
  finalized = true;

  const std::string delimiter = "--" + boundary_ + "\r\n";
  std::vector<Piece> pieces;
  std::string text;
  for (const auto& [name, value] : fields) text += delimiter + fieldHeader(name) + value + "\r\n";
  for (const FilePart& part : files) {
    text += delimiter + fileHeader(part);
    pieces.push_back(Piece{std::move(text)});
    pieces.push_back(Piece{{}, &part});
    text = "\r\n";
  }
  text += "--" + boundary_ + "--\r\n";
  pieces.push_back(Piece{std::move(text)});
  return std::make_unique<FormBody>(std::move(pieces));
}

std::uint64_t FormRequest::contentLength() const {
  std::uint64_t length = 0;
  for (const auto& [name, value] : fields)
    length += delimiterLength + fieldHeader(name).size() + value.size() + 2;
  for (const FilePart& part : files)
    length += delimiterLength + fileHeader(part).size() + part.length + 2;
  return length + closingLength;
}

}  // namespace lomars
