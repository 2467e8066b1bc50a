#include "platform/line_codec.h"

void LineCodecStack::Push(std::unique_ptr<LineCodec> layer) {
  if (layer) layers_.push_back(std::move(layer));
}

std::string_view LineCodecStack::EncodeBelow(size_t layer, std::string_view bytes) {
  for (size_t below = layer; below-- > 0;) bytes = layers_[below]->Encode(bytes);
  return bytes;
}

std::string LineCodecStack::Start() {
  std::string first;
  for (size_t at = 0; at < layers_.size(); ++at) {
    const std::string own = layers_[at]->Start();
    if (!own.empty()) first.append(EncodeBelow(at, own));
  }
  return first;
}

std::string_view LineCodecStack::Decode(std::string_view received, std::string& reply) {
  std::string own;
  for (size_t at = 0; at < layers_.size(); ++at) {
    received = layers_[at]->Decode(received, own);
    if (own.empty()) continue;
    reply.append(EncodeBelow(at, own));
    own.clear();
  }
  return received;
}

std::string_view LineCodecStack::Encode(std::string_view sent) { return EncodeBelow(layers_.size(), sent); }

size_t LineCodecStack::Held() const {
  size_t held = 0;
  for (const auto& layer : layers_) held += layer->Held();
  return held;
}
