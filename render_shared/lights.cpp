/*
 * Keeps each light in a slot of the renderer and mirrors it onto the device when there is one. The
 * two Set calls fill a slot, mark it in use and issue it. EnableLight and DisableLight switch the
 * device light and record that state in the slot. ReissueLights replays every slot in use through
 * those same calls, so the device gets each light's place, colour and on/off state back.
 */
#include "renderer_interface.h"

namespace {

void SetColor(float (&color)[4], float r, float g, float b, float a) {
    color[0] = r;
    color[1] = g;
    color[2] = b;
    color[3] = a;
}

// The device light of a slot, with its colour alpha dropped as the device takes it.
RenderLight DeviceLight(const LightSlot& slot) {
    RenderLight light{};
    light.Diffuse = {slot.color[0], slot.color[1], slot.color[2], 0.0f};
    light.Specular = {slot.specular[0], slot.specular[1], slot.specular[2], 0.0f};
    if (slot.directional) {
        light.Type = D3DLIGHT_DIRECTIONAL;
        light.Direction = {slot.x, slot.y, slot.z};
    } else {
        light.Type = D3DLIGHT_POINT;
        light.Position = {slot.x, slot.y, slot.z};
        light.Range = slot.range;
        // Device attenuation is 1 / (Attenuation0 + Attenuation1·d), so with attenuation 0.5 a
        // point at distance 2 gets 1 / (1 + 0.5·2), half the light.
        light.Attenuation0 = 1.0f;
        light.Attenuation1 = slot.attenuation;
    }
    return light;
}

}  // namespace

// The slot keeps the light without a device; a later reset issues it.
void Renderer::IssueLight(int slot) {
    if (!device) return;
    const RenderLight light = DeviceLight(lights[slot]);
    device->SetLight(static_cast<DWORD>(slot), &light);
}

void Renderer::SetPointLight(int slot, Vector3 position, float r, float g, float b, float attenuation,
                             float range) {
    LightSlot& light = lights[slot];
    // This mark is what makes ReissueLights replay the slot; nothing in this file clears it.
    lightInUse[slot] = 1;
    light.x = position.x;
    light.y = position.y;
    light.z = position.z;
    SetColor(light.color, r, g, b, 1.0f);
    // baseColor holds the colour as set, so DisableLight can put color back to it.
    SetColor(light.baseColor, r, g, b, 1.0f);
    SetColor(light.specular, 1.0f, 1.0f, 1.0f, 1.0f);
    light.directional = 0;
    light.attenuation = attenuation;
    light.range = range;
    IssueLight(slot);
}

void Renderer::SetDirectionalLight(int slot, Vector3 direction, float r, float g, float b) {
    // The slot stores the unit direction, so a replay through ReissueLights normalises an already
    // normalised vector and leaves it unchanged.
    direction.Normalize();
    LightSlot& light = lights[slot];
    lightInUse[slot] = 1;
    light.x = direction.x;
    light.y = direction.y;
    light.z = direction.z;
    SetColor(light.color, r, g, b, 1.0f);
    SetColor(light.baseColor, r, g, b, 1.0f);
    SetColor(light.specular, 1.0f, 1.0f, 1.0f, 1.0f);
    light.directional = 1;
    light.attenuation = 0.0f;
    IssueLight(slot);
}

void Renderer::EnableLight(int slot) {
    if (device) device->LightEnable(static_cast<DWORD>(slot), TRUE);
    lights[slot].enabled = 1;
}

void Renderer::DisableLight(int slot) {
    LightSlot& light = lights[slot];
    // The slot's colour goes back to its set colour and is issued before the device light is
    // switched off.
    for (int i = 0; i < 4; i++) light.color[i] = light.baseColor[i];
    IssueLight(slot);
    if (device) device->LightEnable(static_cast<DWORD>(slot), FALSE);
    light.enabled = 0;
}

// After a reset the device has forgotten every light; the slots bring them back in slot order.
void Renderer::ReissueLights() {
    for (int slot = 0; slot < kLights; slot++) {
        if (!lightInUse[slot]) continue;
        const LightSlot& light = lights[slot];
        const Vector3 place{light.x, light.y, light.z};
        if (light.directional) {
            // Calling the setter again also rewrites baseColor from color and resets specular to
            // white.
            SetDirectionalLight(slot, place, light.color[0], light.color[1], light.color[2]);
        } else {
            SetPointLight(slot, place, light.color[0], light.color[1], light.color[2], light.attenuation,
                          light.range);
        }
        // The setters never touch enabled, so the state read here is the one the slot had before
        // the replay.
        if (light.enabled) {
            EnableLight(slot);
        } else {
            DisableLight(slot);
        }
    }
}

int Renderer::NearestLight(Renderer* r, Vector3 p) {
    return NearestLightSlot(r->lights, -1, p);
}

int Renderer::NearestLightExcept(Renderer* r, int except, Vector3 p) {
    return NearestLightSlot(r->lights, except, p);
}
