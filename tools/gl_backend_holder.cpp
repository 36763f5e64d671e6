/*
 * Owns one GlBackend for its whole life and hands it out through its D3D9Backend base, forwarding
 * LastError to it.
 */
#include "tools/gl_backend_holder.h"

#include "platform/gl/backend.h"

GlBackendHolder::GlBackendHolder() : backend_(std::make_unique<GlBackend>()) {}
GlBackendHolder::~GlBackendHolder() = default;

D3D9Backend* GlBackendHolder::get() {
    return backend_.get();
}

std::string GlBackendHolder::LastError() const {
    return backend_->LastError();
}
