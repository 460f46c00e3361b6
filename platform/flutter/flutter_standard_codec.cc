/*
 * Implements the standard binary encoding of values, method calls and envelopes. The writer
 * appends a type byte, a variable-length size, padding measured from the buffer start, and then
 * the payload. The reader walks a span by position and refuses truncated data, deep nesting, and
 * any message that would allocate more than a budget set from its size. Each codec wraps one
 * reader-writer that makes a fresh reader or writer per message, so a codec holds no per-message
 * state.
 */
#include "platform/flutter/flutter_standard_codec.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <typeinfo>

#include "platform/flutter/streamed_value.h"
#include "platform/foundation/utf8.h"

using flutter::Value;
using flutter::ValueList;
using flutter::ValueMap;

namespace {
// A plug-in's own value is wrapped (a record, an object reference) on top of what it reads.
constexpr size_t kCustomValueCost = sizeof(Value);

// The budget for n bytes is kFlutterDecodeAllocationAllowance plus n times
// kFlutterDecodeAllocationPerByte; the division test catches sizes whose product would overflow
// and gives them SIZE_MAX.
size_t allocationBudget(size_t messageSize) {
  if (messageSize > (SIZE_MAX - kFlutterDecodeAllocationAllowance) / kFlutterDecodeAllocationPerByte) {
    return SIZE_MAX;
  }
  return kFlutterDecodeAllocationAllowance + messageSize * kFlutterDecodeAllocationPerByte;
}

// Restores the reader's depth when a value has been read.
class DepthScope {
 public:
  explicit DepthScope(int& depth) : depth_(depth) {
    // The limit is checked before the increment, so a throw leaves depth unchanged, and the
    // destructor undoes the increment both on return and on unwinding.
    if (depth_ >= kFlutterMaxNestingDepth) throw FlutterCodecError("Message is nested too deeply");
    ++depth_;
  }
  ~DepthScope() { --depth_; }
  DepthScope(const DepthScope&) = delete;
  DepthScope& operator=(const DepthScope&) = delete;

 private:
  int& depth_;
};

template <typename T>
void writeTypedData(FlutterStandardWriter& writer, uint8_t type, const std::vector<T>& values,
                    uint8_t alignment) {
  // Layout: the type byte, the element count, zero padding up to the element alignment, then the
  // raw elements in host byte order.
  writer.writeByte(type);
  if (values.size() > UINT32_MAX) throw FlutterCodecError("Typed data too large to encode");
  writer.writeSize(static_cast<uint32_t>(values.size()));
  if (alignment > 1) writer.writeAlignment(alignment);
  writer.writeBytes(values.data(), values.size() * sizeof(T));
}

// Most text on channels is ASCII, which is valid UTF-8: checked a word at a time.
bool isAscii(std::string_view text) {
  const char* bytes = text.data();
  size_t left = text.size();
  uint64_t high_bits = 0;
  for (; left >= 8; bytes += 8, left -= 8) {
    uint64_t word;
    // memcpy reads eight bytes without demanding any alignment of the text.
    std::memcpy(&word, bytes, sizeof word);
    high_bits |= word;
  }
  for (; left > 0; ++bytes, --left) high_bits |= static_cast<uint8_t>(*bytes);
  // Every byte was ORed in, so any byte with its high bit set shows up in this mask.
  return (high_bits & 0x8080808080808080ull) == 0;
}

// ASCII passes the cheap test; only other text gets the full UTF-8 check.
bool isValidText(std::string_view text) { return isAscii(text) || foundation::isValidUtf8(text); }

// Reads the next value where it is converted to one, so that a container's element is built in
// its place rather than moved there.
struct NextValue {
  FlutterStandardReader& reader;
  // The read happens only when the container converts this object, so elements are read in the
  // order the container builds them.
  operator Value() const { return reader.readValue(); }
};

uint32_t checkedSize(size_t size) {
  // Sizes are written in at most 32 bits, so larger strings and containers fail to encode rather
  // than being cut short.
  if (size > UINT32_MAX) throw FlutterCodecError("Container too large to encode");
  return static_cast<uint32_t>(size);
}
}  // namespace

// Writer

void FlutterStandardWriter::writeByte(uint8_t value) {
  makeRoom(1);
  data_.push_back(value);
}

void FlutterStandardWriter::writeBytes(const void* bytes, size_t length) {
  // A zero length returns before touching bytes, which may then be null.
  if (length == 0) return;
  makeRoom(length);
  const auto* begin = static_cast<const uint8_t*>(bytes);
  data_.insert(data_.end(), begin, begin + length);
}

// A large write leaves room for what follows it (the fields after a large value), so that the
// buffer is not grown, and all of it copied again, for a few bytes more.
void FlutterStandardWriter::makeRoom(size_t length) {
  constexpr size_t kLargeWrite = 64 * 1024;
  constexpr size_t kRoomAfterLargeWrite = 64 * 1024;
  const size_t needed = data_.size() + length;
  // Example: with size 90, capacity 100 and a 65536-byte write, needed is 65626 and doubling gives
  // 200, so the larger 65626 is taken, and the large-write rule raises it to 131162.
  if (needed <= data_.capacity()) return;
  size_t capacity = std::max(needed, 2 * data_.capacity());
  if (length >= kLargeWrite) capacity = std::max(capacity, needed + kRoomAfterLargeWrite);
  data_.reserve(capacity);
}

void FlutterStandardWriter::writeSize(uint32_t size) {
  // Below 254 a size takes one byte; marker 254 precedes a two-byte size up to 65535, and 255 a
  // four-byte size, both in host byte order. So 253 takes 1 byte, 254 takes 3 and 70000 takes 5.
  if (size < 254) {
    writeByte(static_cast<uint8_t>(size));
  } else if (size <= 0xFFFF) {
    writeByte(254);
    uint16_t value = static_cast<uint16_t>(size);
    writeBytes(&value, sizeof value);
  } else {
    writeByte(255);
    writeBytes(&size, sizeof size);
  }
}

void FlutterStandardWriter::writeAlignment(uint8_t alignment) {
  // Padding counts from the start of the buffer, as the reader counts from the start of the
  // message: with 5 bytes written, alignment 8 adds 3 zeros.
  size_t remainder = data_.size() % alignment;
  if (remainder == 0) return;
  makeRoom(alignment - remainder);
  data_.insert(data_.end(), alignment - remainder, 0);
}

void FlutterStandardWriter::writeUTF8(std::string_view text) {
  // A Dart side cannot decode it: the answer or event that holds it fails instead.
  if (!isValidText(text)) throw FlutterCodecError("Text to send is not valid UTF-8");
  // The size counts bytes, not characters.
  writeSize(checkedSize(text.size()));
  writeBytes(text.data(), text.size());
}

void FlutterStandardWriter::writeValue(const Value& value) {
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          writeByte(FlutterStandardFieldNil);
        } else if constexpr (std::is_same_v<T, bool>) {
          writeByte(v ? FlutterStandardFieldTrue : FlutterStandardFieldFalse);
        } else if constexpr (std::is_same_v<T, int32_t>) {
          writeByte(FlutterStandardFieldInt32);
          writeBytes(&v, sizeof v);
        } else if constexpr (std::is_same_v<T, int64_t>) {
          writeByte(FlutterStandardFieldInt64);
          writeBytes(&v, sizeof v);
        } else if constexpr (std::is_same_v<T, double>) {
          writeByte(FlutterStandardFieldFloat64);
          // A double is padded to eight bytes before its payload; the integer types are not
          // padded.
          writeAlignment(8);
          writeBytes(&v, sizeof v);
        } else if constexpr (std::is_same_v<T, std::string>) {
          writeByte(FlutterStandardFieldString);
          writeUTF8(v);
        } else if constexpr (std::is_same_v<T, std::vector<uint8_t>>) {
          writeTypedData(*this, FlutterStandardFieldUInt8Data, v, 1);
        } else if constexpr (std::is_same_v<T, std::vector<int32_t>>) {
          writeTypedData(*this, FlutterStandardFieldInt32Data, v, 4);
        } else if constexpr (std::is_same_v<T, std::vector<int64_t>>) {
          writeTypedData(*this, FlutterStandardFieldInt64Data, v, 8);
        } else if constexpr (std::is_same_v<T, std::vector<float>>) {
          writeTypedData(*this, FlutterStandardFieldFloat32Data, v, 4);
        } else if constexpr (std::is_same_v<T, std::vector<double>>) {
          writeTypedData(*this, FlutterStandardFieldFloat64Data, v, 8);
        } else if constexpr (std::is_same_v<T, ValueList>) {
          writeByte(FlutterStandardFieldList);
          writeSize(checkedSize(v.size()));
          for (const auto& item : v) writeValue(item);
        } else if constexpr (std::is_same_v<T, ValueMap>) {
          writeByte(FlutterStandardFieldMap);
          writeSize(checkedSize(v.size()));
          for (const auto& [key, item] : v) {
            // Each entry is written as its key and then its value, in the map's own iteration
            // order.
            writeValue(key);
            writeValue(item);
          }
        } else if (auto streamed = std::dynamic_pointer_cast<const flutter::StreamedValue>(v)) {
          streamed->writeTo(*this);
        } else {
          throw FlutterCodecError("Unsupported value for the standard codec: " +
                                  (v ? v->typeName() : std::string("null custom value")));
        }
      },
      value.storage());
}

size_t flutterEncodedSizeHint(const Value& value) {
  // A type byte, the largest size field and the largest alignment.
  constexpr size_t kHead = 1 + 5 + 7;
  // Only a reserve hint, and it errs high: a list of two int32 values hints 13 + 21 + 21 = 55
  // bytes but encodes to 12.
  return std::visit(
      [](const auto& v) -> size_t {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::string>) {
          return kHead + v.size();
        } else if constexpr (std::is_same_v<T, ValueList>) {
          size_t size = kHead;
          for (const auto& item : v) size += flutterEncodedSizeHint(item);
          return size;
        } else if constexpr (std::is_same_v<T, ValueMap>) {
          size_t size = kHead;
          for (const auto& [key, item] : v) {
            size += flutterEncodedSizeHint(key) + flutterEncodedSizeHint(item);
          }
          return size;
        } else if constexpr (std::is_same_v<T, std::shared_ptr<const flutter::CustomValue>>) {
          auto streamed = std::dynamic_pointer_cast<const flutter::StreamedValue>(v);
          return streamed ? streamed->encodedSizeHint() : kHead + 16;
        } else if constexpr (requires { v.data(); }) {
          // Typed data: its element bytes on top of the head.
          return kHead + v.size() * sizeof(*v.data());
        } else {
          // Nil, booleans and numbers: at most eight payload bytes.
          return kHead + 8;
        }
      },
      value.storage());
}

// Reader

FlutterStandardReader::FlutterStandardReader(std::span<const uint8_t> data)
    : data_(data),
      allocation_budget_(allocationBudget(data.size())),
      allocation_left_(allocation_budget_) {}

// Each allocation a read makes is charged first; once the budget set in the constructor runs out,
// decoding fails instead of allocating.
void FlutterStandardReader::chargeAllocation(size_t bytes) {
  if (bytes > allocation_left_) {
    throw FlutterCodecError("Message would take more memory to decode than its size allows");
  }
  allocation_left_ -= bytes;
}

void FlutterStandardReader::require(size_t length) const {
  // Written as a subtraction so that a huge length cannot overflow. Every advance of position_
  // follows a check like this one, so position_ never passes data_.size() and the subtraction
  // cannot wrap.
  if (length > data_.size() - position_) throw FlutterCodecError("Message is truncated");
}

uint8_t FlutterStandardReader::readByte() {
  require(1);
  return data_[position_++];
}

void FlutterStandardReader::readBytes(void* destination, size_t length) {
  require(length);
  // memcpy is skipped for a zero length, where the pointer may be null.
  if (length > 0) std::memcpy(destination, data_.data() + position_, length);
  position_ += length;
}

template <typename T>
T FlutterStandardReader::readFixed() {
  require(sizeof(T));
  T value;
  // memcpy, because the message bytes have no alignment for T.
  std::memcpy(&value, data_.data() + position_, sizeof value);
  position_ += sizeof value;
  return value;
}

uint32_t FlutterStandardReader::readSize() {
  // Mirrors writeSize; a 254 or 255 marker is accepted even for a size that would fit a shorter
  // form.
  uint8_t first = readByte();
  if (first < 254) return first;
  if (first == 254) return readFixed<uint16_t>();
  return readFixed<uint32_t>();
}

void FlutterStandardReader::readAlignment(uint8_t alignment) {
  size_t remainder = position_ % alignment;
  // The padding bytes are skipped, and their content is not checked.
  if (remainder != 0) {
    require(alignment - remainder);
    position_ += alignment - remainder;
  }
}

std::string FlutterStandardReader::readUTF8() {
  uint32_t length = readSize();
  // Bounds are checked before the charge, so a truncated string is reported as truncated rather
  // than as over budget.
  require(length);
  chargeAllocation(length);
  std::string_view text(reinterpret_cast<const char*>(data_.data() + position_), length);
  // Checked in place, so that bad text costs no allocation.
  if (!isValidText(text)) throw FlutterCodecError("String is not valid UTF-8");
  // The position moves only after the text passes the check.
  position_ += length;
  return std::string(text);
}

namespace {

// Reads elements of T from bytes that need not be aligned for T, so that typed data is built from
// the message in one pass, never zero-filled first and then copied over.
template <typename T>
class UnalignedElements {
 public:
  using iterator_category = std::random_access_iterator_tag;
  using value_type = T;
  using difference_type = std::ptrdiff_t;
  using pointer = const T*;
  using reference = T;

  explicit UnalignedElements(const uint8_t* at) : at_(at) {}
  // Each dereference copies one element out of bytes that may be misaligned.
  T operator*() const {
    T value;
    std::memcpy(&value, at_, sizeof value);
    return value;
  }
  UnalignedElements& operator++() {
    at_ += sizeof(T);
    return *this;
  }
  UnalignedElements operator++(int) {
    auto before = *this;
    ++*this;
    return before;
  }
  // A distance in elements lets the vector's range constructor size its storage once before
  // copying.
  difference_type operator-(const UnalignedElements& other) const {
    return (at_ - other.at_) / static_cast<difference_type>(sizeof(T));
  }
  bool operator==(const UnalignedElements& other) const { return at_ == other.at_; }

 private:
  const uint8_t* at_;
};

}  // namespace

template <typename T>
std::vector<T> FlutterStandardReader::readTypedData(uint8_t alignment) {
  uint32_t count = readSize();
  // Padding is skipped before the count is checked against what remains.
  if (alignment > 1) readAlignment(alignment);
  // The division keeps count times sizeof(T) from overflowing: a count of 0xFFFFFFFF int64 values
  // with 100 bytes left is compared with 12 and fails.
  if (count > (data_.size() - position_) / sizeof(T)) throw FlutterCodecError("Message is truncated");
  chargeAllocation(count * sizeof(T));
  const uint8_t* begin = data_.data() + position_;
  position_ += count * sizeof(T);
  if constexpr (sizeof(T) == 1) {
    // Single bytes are taken as a plain range, with no per-element copy.
    return std::vector<T>(begin, begin + count);
  } else {
    return std::vector<T>(UnalignedElements<T>(begin),
                          UnalignedElements<T>(begin + count * sizeof(T)));
  }
}

Value FlutterStandardReader::readValue() {
  DepthScope scope(depth_);
  uint8_t type = readByte();
  // Type bytes from 128 up are charged kCustomValueCost before readValueOfType handles them; in
  // the switch below such a byte falls to the default case.
  if (type >= 128) chargeAllocation(kCustomValueCost);
  return readValueOfType(type);
}

Value FlutterStandardReader::readValueOfType(uint8_t type) {
  switch (type) {
    case FlutterStandardFieldNil:
      return Value();
    case FlutterStandardFieldTrue:
      return Value(true);
    case FlutterStandardFieldFalse:
      return Value(false);
    case FlutterStandardFieldInt32:
      return Value(readFixed<int32_t>());
    case FlutterStandardFieldInt64:
      return Value(readFixed<int64_t>());
    case FlutterStandardFieldIntHex:
      // IntHex is kept as its text; no number is made from it.
      return Value(readUTF8());
    case FlutterStandardFieldFloat64:
      readAlignment(8);
      return Value(readFixed<double>());
    case FlutterStandardFieldString:
      return Value(readUTF8());
    case FlutterStandardFieldUInt8Data:
      return Value(readTypedData<uint8_t>(1));
    case FlutterStandardFieldInt32Data:
      return Value(readTypedData<int32_t>(4));
    case FlutterStandardFieldInt64Data:
      return Value(readTypedData<int64_t>(8));
    case FlutterStandardFieldFloat64Data:
      return Value(readTypedData<double>(8));
    case FlutterStandardFieldFloat32Data:
      return Value(readTypedData<float>(4));
    case FlutterStandardFieldList:
    case FlutterStandardFieldMap: {
      uint32_t count = readSize();
      // Every element takes at least one byte, so a larger count cannot be honest.
      size_t per_entry = type == FlutterStandardFieldMap ? 2 : 1;
      // Example: a map claiming 1000 entries with 10 bytes left fails here, since 10 / 2 is 5.
      if (count > (data_.size() - position_) / per_entry) {
        throw FlutterCodecError("Message is truncated");
      }
      if (type == FlutterStandardFieldList) {
        // The slots are charged before reserve, so a large honest-looking count cannot allocate
        // beyond the budget.
        chargeAllocation(size_t{count} * sizeof(Value));
        ValueList list;
        list.reserve(count);
        for (uint32_t i = 0; i < count; ++i) list.emplace_back(NextValue{*this});
        return Value(std::move(list));
      }
      chargeAllocation(size_t{count} * sizeof(ValueMap::Entry));
      ValueMap map;
      map.reserve(count);
      for (uint32_t i = 0; i < count; ++i) {
        // The key is read here, and the value only when appendBuilt converts NextValue, so each
        // key is read before its value, in message order.
        Value key = readValue();
        map.appendBuilt(std::move(key), NextValue{*this});
      }
      return Value(std::move(map));
    }
    default:
      throw FlutterCodecError("Unknown type byte " + std::to_string(type) + " in message");
  }
}

// Reader-writer

std::unique_ptr<FlutterStandardWriter> FlutterStandardReaderWriter::writerWithData(
    FlutterBytes& data) const {
  // Each message gets a fresh writer over the caller's buffer.
  return std::make_unique<FlutterStandardWriter>(data);
}

std::unique_ptr<FlutterStandardReader> FlutterStandardReaderWriter::readerWithData(
    std::span<const uint8_t> data) const {
  // Each message gets a fresh reader, so position, depth and budget start over.
  return std::make_unique<FlutterStandardReader>(data);
}

// Message codec

const std::shared_ptr<const FlutterStandardMessageCodec>& FlutterStandardMessageCodec::sharedInstance() {
  // Allocated once and never destroyed, so the shared codec stays valid during exit-time
  // destructors.
  static const auto* const codec = new std::shared_ptr<const FlutterStandardMessageCodec>(
      std::make_shared<FlutterStandardMessageCodec>());
  return *codec;
}

FlutterStandardMessageCodec::FlutterStandardMessageCodec(
    std::shared_ptr<const FlutterStandardReaderWriter> readerWriter)
    : reader_writer_(std::move(readerWriter)) {}

FlutterBytes FlutterStandardMessageCodec::encode(const Value& message) const {
  FlutterBytes data;
  // Reserved from the hint so most values encode without the buffer growing again.
  data.reserve(flutterEncodedSizeHint(message));
  reader_writer_->writerWithData(data)->writeValue(message);
  return data;
}

bool FlutterStandardMessageCodec::readsOnlyStandardTypes() const {
  // True only for exactly this class over exactly the standard reader-writer; a subclass of either
  // gives false.
  return typeid(*this) == typeid(FlutterStandardMessageCodec) &&
         typeid(*reader_writer_) == typeid(FlutterStandardReaderWriter);
}

Value FlutterStandardMessageCodec::decode(std::span<const uint8_t> message) const {
  return readWholeMessage(*reader_writer_->readerWithData(message));
}

Value readWholeMessage(FlutterStandardReader& reader) {
  // An empty message is a null value.
  if (!reader.hasMore()) return Value();
  // A non-empty message must hold exactly one value; trailing bytes fail.
  Value value = reader.readValue();
  if (reader.hasMore()) throw FlutterCodecError("Message has trailing bytes");
  return value;
}

FlutterMethodCall readWholeMethodCall(FlutterStandardReader& reader) {
  // Both values are read before the method's type is checked. Unlike readWholeMessage, an empty
  // message fails here as truncated.
  Value method = reader.readValue();
  Value arguments = reader.readValue();
  if (!method.is<std::string>() || reader.hasMore()) {
    throw FlutterCodecError("Method call is malformed");
  }
  // The method name is copied out of its value; the arguments are moved.
  return FlutterMethodCall{method.get<std::string>(), std::move(arguments)};
}

// Method codec

const std::shared_ptr<const FlutterStandardMethodCodec>& FlutterStandardMethodCodec::sharedInstance() {
  static const auto* const codec = new std::shared_ptr<const FlutterStandardMethodCodec>(
      std::make_shared<FlutterStandardMethodCodec>());
  return *codec;
}

FlutterStandardMethodCodec::FlutterStandardMethodCodec(
    std::shared_ptr<const FlutterStandardReaderWriter> readerWriter)
    : reader_writer_(std::move(readerWriter)) {}

FlutterBytes FlutterStandardMethodCodec::encodeMethodCall(const FlutterMethodCall& call) const {
  FlutterBytes data;
  // 1 + 5 reserves the method name's type byte and its largest size field.
  data.reserve(1 + 5 + call.method.size() + flutterEncodedSizeHint(call.arguments));
  auto writer = reader_writer_->writerWithData(data);
  writer->writeValue(Value(call.method));
  writer->writeValue(call.arguments);
  return data;
}

bool FlutterStandardMethodCodec::readsOnlyStandardTypes() const {
  return typeid(*this) == typeid(FlutterStandardMethodCodec) &&
         typeid(*reader_writer_) == typeid(FlutterStandardReaderWriter);
}

FlutterMethodCall FlutterStandardMethodCodec::decodeMethodCall(
    std::span<const uint8_t> message) const {
  return readWholeMethodCall(*reader_writer_->readerWithData(message));
}

FlutterBytes FlutterStandardMethodCodec::encodeSuccessEnvelope(const Value& result) const {
  FlutterBytes data;
  data.reserve(1 + flutterEncodedSizeHint(result));
  auto writer = reader_writer_->writerWithData(data);
  // Flag 0 marks success and is followed by one value.
  writer->writeByte(0);
  writer->writeValue(result);
  return data;
}

FlutterBytes FlutterStandardMethodCodec::encodeErrorEnvelope(const FlutterError& error) const {
  FlutterBytes data;
  // A rough reserve: 64 bytes of headroom for flags, headers and padding, plus the texts and the
  // details' hint.
  data.reserve(64 + error.code.size() + error.message.value_or("").size() +
               flutterEncodedSizeHint(error.details));
  auto writer = reader_writer_->writerWithData(data);
  // Flag 1 marks an error: the code, then the message or null, then the details.
  writer->writeByte(1);
  writer->writeValue(Value(error.code));
  writer->writeValue(error.message ? Value(*error.message) : Value());
  writer->writeValue(error.details);
  return data;
}

FlutterEnvelope FlutterStandardMethodCodec::decodeEnvelope(std::span<const uint8_t> envelope) const {
  auto reader = reader_writer_->readerWithData(envelope);
  // An empty envelope fails here as truncated.
  uint8_t flag = reader->readByte();
  if (flag == 0) {
    Value result = reader->readValue();
    if (reader->hasMore()) throw FlutterCodecError("Envelope has trailing bytes");
    return result;
  }
  if (flag != 1) throw FlutterCodecError("Envelope is malformed");
  Value code = reader->readValue();
  Value message = reader->readValue();
  Value details = reader->readValue();
  // The Dart side may append a stack trace to an error envelope.
  if (reader->hasMore()) reader->readValue();
  if (!code.is<std::string>() || !(message.isNull() || message.is<std::string>()) ||
      reader->hasMore()) {
    throw FlutterCodecError("Error envelope is malformed");
  }
  FlutterError error{code.get<std::string>(), std::nullopt, std::move(details)};
  // A null message leaves error.message as nullopt.
  if (auto* text = message.asString()) error.message = *text;
  return error;
}
