#pragma once
// The GL backend behind a unit of its own: the GL headers bring the newer interface's whole header with
// them, which the older program's sources must not see.

#include <memory>
#include <string>

class D3D9Backend;
class GlBackend;

class GlBackendHolder {
public:
    GlBackendHolder();
    ~GlBackendHolder();
    GlBackendHolder(const GlBackendHolder&) = delete;
    GlBackendHolder& operator=(const GlBackendHolder&) = delete;

    D3D9Backend* get();
    std::string LastError() const;

private:
    std::unique_ptr<GlBackend> backend_;
};
