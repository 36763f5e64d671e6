#include "engine/options.h"

#include <cstdint>
#include <cstring>

namespace {

// Names are kept to the 63 characters the record holds; Find compares the same prefix, so a longer
// name still finds the option that Add made for it.
int StoredLength(const char* name) {
    return static_cast<int>(strnlen(name, 63));
}

int ByteSum(const char* name, int length) {
    int sum = 0;
    for (int i = 0; i < length; i++) sum += static_cast<uint8_t>(name[i]);
    return sum;
}

}  // namespace

int RendererOption::NameHash() const {
    return ByteSum(name, StoredLength(name));
}

RendererOption* RendererOptions::Find(const char* name) {
    int length = StoredLength(name);
    int hash = ByteSum(name, length);
    for (ListNode<RendererOption>* node = options.First(); node; node = options.Next()) {
        RendererOption& option = node->data;
        if (option.hash == hash && std::strncmp(option.name, name, length) == 0 && option.name[length] == 0) {
            return &option;
        }
    }
    return nullptr;
}

RendererOption* RendererOptions::Add(const char* name) {
    if (RendererOption* existing = Find(name)) return existing;
    RendererOption option = {};
    int length = StoredLength(name);
    std::memcpy(option.name, name, length);
    option.hash = ByteSum(name, length);
    return &options.AddLast(option)->data;
}

int RendererOptions::Get(const char* name) {
    RendererOption* option = Find(name);
    return option ? option->value : kMissing;
}
