/*
 * Interprets an object script: a text of words separated by spaces or line ends, where each line
 * names a register and then a command with its arguments. Meshes live in four object registers
 * plus one current slot that takes every other target word, while numbers and colours live in the
 * script's A and RGB registers. Object commands create primitives, replace a register's mesh with
 * a reshaped one, or edit it in place. When the text ends, the object registers are freed and only
 * the current mesh, placed by its position and rotation, is appended to the script's accumulator,
 * which BuildMesh turns back into a mesh.
 */
#include "engine/object_script.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/csg.h"
#include "engine/trace.h"

namespace {

// These must equal the codes RegisterCode gives A0, RGB0 and X; the following registers take the
// next codes in turn.
constexpr int32_t kRegisterA0 = 2019;
constexpr int32_t kRegisterRgb0 = 3001;
constexpr int32_t kAxisX = 1111;
// The words that choose a BOOLEEN's operation, in the place of the target register.
constexpr int32_t kBooleanAdd = 5012;
constexpr int32_t kBooleanSubtract = 5013;

// Each value other than kEnd and kNone is one more than the word's place in CommandCode's list, so
// the two must change together.
enum Command : int32_t {
    kEnd = -1,
    kNone = 0,
    kCube = 1,
    kSphere = 2,
    kPlane = 3,
    kCylinder = 4,
    kCenter = 5,
    kInverse = 6,
    kTesselate = 7,
    kDuplicate = 8,
    kAdd = 9,
    kBooleen = 10,
    kDuplicateSelected = 11,
    kTagNt = 12,
    kPos = 13,
    kRot = 14,
    kReset = 15,
    kTexture = 16,
    kTesselateSelected = 17,
    kNormalize = 18,
    kRadius = 19,
    kDiffuse = 20,
    kNeg = 21,
    kMul = 22,
    kDiv = 23,
    kSub = 24,
    kMov = 25,
};

// ReadWord fills and returns this shared buffer, so each call overwrites the previous word; Word
// copies it into a string at once.
char g_word[1024];

// Commands skip null or vertexless meshes, but only after reading their arguments.
bool IsEmpty(const MeshObject* mesh) {
    return !mesh || mesh->vertexCount == 0;
}

void FreeMesh(MeshObject* mesh) {
    if (!mesh) return;
    mesh->Release();
    delete mesh;
}

// Replaces the slot's mesh by a new one (which may be null).
void Store(MeshObject** slot, MeshObject* mesh) {
    // When the new mesh is made from the old one, as in Store(target, mesh->Inverted()), the
    // argument is evaluated before the old mesh is freed.
    FreeMesh(*slot);
    *slot = mesh;
}

struct Interpreter {
    ObjectScript* script = nullptr;
    const char* text = "";
    int32_t position = 0;
    // These are OBJ1 to OBJ4, codes 0 to 3. current is the slot of every other target word and the
    // only mesh that reaches the output.
    MeshObject* objects[4] = {};
    MeshObject* current = nullptr;
    // The ADD command's accumulator, made on first use.
    ObjectScript second;
    // These vectors own second's arrays; they are sized to the script's capacities on the first
    // ADD and reused afterwards.
    std::vector<MeshVertex> secondVertices;
    std::vector<MeshFace> secondFaces;
    CsgContext csg;

    bool AtEnd() const { return text[position] == '\0'; }
    std::string Word() { return ReadWord(text, &position); }
    float Number() { return std::strtof(Word().c_str(), nullptr); }
    int32_t Integer() { return static_cast<int32_t>(std::strtol(Word().c_str(), nullptr, 10)); }
    // A0 to A3 give the register's value. Any other word is parsed as a number, and strtof yields
    // 0 for a word that is not one.
    float NumberOrRegister() {
        const std::string word = Word();
        const int32_t code = ObjectScript::RegisterCode(word.c_str());
        if (code >= kRegisterA0 && code < kRegisterA0 + 4) return script->numbers[code - kRegisterA0];
        return std::strtof(word.c_str(), nullptr);
    }
    // Unknown words fall to current, and so do ADD and SUB.
    MeshObject** Slot(const std::string& word) {
        const int32_t code = ObjectScript::RegisterCode(word.c_str());
        return code >= 0 && code < 4 ? &objects[code] : &current;
    }

    void NumberCommand(int32_t k, int32_t command) {
        float& a = script->numbers[k];
        switch (command) {
            case kAdd: {
                // The first operand is read into p before the second because the evaluation order
                // inside a + b is unspecified and each read consumes a word. For example, A0 SUB 5
                // A1 stores 5 minus A1.
                const float p = NumberOrRegister();
                a = p + NumberOrRegister();
                break;
            }
            case kSub: {
                const float p = NumberOrRegister();
                a = p - NumberOrRegister();
                break;
            }
            case kMul: {
                const float p = NumberOrRegister();
                a = p * NumberOrRegister();
                break;
            }
            case kDiv: {
                const float p = NumberOrRegister();
                a = p / NumberOrRegister();
                break;
            }
            case kMov:
                a = NumberOrRegister();
                break;
            // NEG reads no argument.
            case kNeg:
                a = -a;
                break;
            // RADIUS leaves the number register unchanged when the named mesh is empty.
            case kRadius: {
                MeshObject* o = *Slot(Word());
                if (!IsEmpty(o)) a = o->BoundingRadius();
                break;
            }
            default:
                break;
        }
    }

    void Diffuse(MeshObject* target) {
        const int32_t axisCode = ObjectScript::RegisterCode(Word().c_str());
        Vector3 axis;
        // X, Y or Z picks the unit axis; each vertex's projection on it places the vertex between
        // lo and hi.
        if (axisCode >= kAxisX && axisCode < kAxisX + 3) {
            axis.Set(axisCode == kAxisX, axisCode == kAxisX + 1, axisCode == kAxisX + 2);
        }
        const float lo = NumberOrRegister();
        const float hi = NumberOrRegister();
        float ends[2][3] = {};
        for (auto& end : ends) {
            // A word other than RGB0 to RGB3 leaves that end black.
            const int32_t code = ObjectScript::RegisterCode(Word().c_str());
            if (code >= kRegisterRgb0 && code < kRegisterRgb0 + 4) {
                for (int c = 0; c < 3; c++) end[c] = script->colours[code - kRegisterRgb0][c];
            }
        }
        // Every argument is read before this check, so the next line still starts on its register
        // word.
        if (IsEmpty(target)) return;
        for (int32_t v = 0; v < target->vertexCount; v++) {
            MeshVertex& vertex = target->vertices[v];
            const float d = axis.Dot(vertex.position.x, vertex.position.y, vertex.position.z);
            // At d = lo = hi there is no gradient to follow: the vertex takes the first colour.
            float f = 0;
            if (d < lo) {
                f = 0;
            } else if (d > hi) {
                f = 1;
            } else if (hi > lo) {
                // For example, lo 0, hi 10 and d 2.5 give f 0.25, a quarter of the way from the
                // first colour to the second. Alpha is always 1.
                f = (d - lo) / (hi - lo);
            }
            vertex.colour.Set(ends[0][0] + (ends[1][0] - ends[0][0]) * f,
                              ends[0][1] + (ends[1][1] - ends[0][1]) * f,
                              ends[0][2] + (ends[1][2] - ends[0][2]) * f, 1);
        }
    }

    // ADD gathers both named meshes at their world placement and builds the target from them, so
    // the placement is baked into the vertices. A register named twice is appended twice, and an
    // operand that overflows the capacities is left out.
    void Add(MeshObject** target) {
        MeshObject* a = *Slot(Word());
        MeshObject* b = *Slot(Word());
        if (secondVertices.empty()) {
            secondVertices.resize(script->vertexCapacity);
            secondFaces.resize(script->faceCapacity);
            second.vertices = secondVertices.data();
            second.faces = secondFaces.data();
            second.vertexCapacity = script->vertexCapacity;
            second.faceCapacity = script->faceCapacity;
        }
        // The counts reset on each ADD, so second holds only this command's operands.
        second.vertexCount = 0;
        second.faceCount = 0;
        for (MeshObject* o : {a, b}) {
            if (IsEmpty(o)) continue;
            o->UpdateWorldCoords();
            second.Append(o);
        }
        // BuildMesh copies the operands before Store frees the target, which may be one of them.
        Store(target, second.BuildMesh());
    }

    void Booleen(bool subtract) {
        MeshObject** slotA = Slot(Word());
        MeshObject** slotB = Slot(Word());
        // Same or empty slots do nothing, with both operand words already consumed.
        if (slotA == slotB || IsEmpty(*slotA) || IsEmpty(*slotB)) return;
        MeshObject* a = *slotA;
        MeshObject* b = *slotB;
        const bool bSmaller = b->BoundingRadius() < a->BoundingRadius();
        const float scale = subtract ? 1.0f : -1.0f;
        const float t1 = bSmaller ? -1.0f : 1.0f;
        // Both Boolean calls run before either Store, because storing into slotA frees a, which
        // the second call still reads. The second call swaps the operands and negates the last
        // argument.
        MeshObject* first = csg.Boolean(a, b, 2, scale, t1);
        MeshObject* next = csg.Boolean(b, a, 2, scale, -t1);
        // Each slot receives its rebuilt result, or null when Boolean returned none; the results
        // as they were before rebuilding are then freed.
        Store(slotA, first ? first->Rebuild() : nullptr);
        Store(slotB, next ? next->Rebuild() : nullptr);
        FreeMesh(first);
        FreeMesh(next);
    }

    void ObjectCommand(const std::string& w1, int32_t command) {
        // For BOOLEEN, w1 is ADD or SUB rather than a register, so its code is passed on to
        // Reshape.
        const int32_t code = ObjectScript::RegisterCode(w1.c_str());
        MeshObject** target = Slot(w1);
        switch (command) {
            case kCube:
            case kSphere:
            case kPlane:
            case kCylinder:
                Store(target, MakePrimitive(command));
                break;
            case kInverse:
            case kTesselate:
            case kTesselateSelected:
            case kNormalize:
            case kDuplicate:
            case kDuplicateSelected:
            case kAdd:
            case kBooleen:
                Reshape(target, code, command);
                break;
            default:
                // Every other command, unknown ones included, goes to Dress, which ignores
                // whatever it does not handle.
                Dress(*target, command);
                break;
        }
    }

    // A new primitive from the command's numbers.
    MeshObject* MakePrimitive(int32_t command) {
        MeshObject* made = new MeshObject;
        switch (command) {
            case kCube: {
                // Separate declarators are evaluated in order, so the numbers are read as written;
                // as call arguments their order would be unspecified.
                const float sx = Number(), sy = Number(), sz = Number();
                made->MakeCube(sx, sy, sz);
                break;
            }
            case kSphere: {
                const float r = Number();
                const int32_t n = Integer();
                made->MakeSphere(r, n);
                break;
            }
            case kPlane:
                made->MakeQuad(Number());
                break;
            // Only kCylinder reaches here.
            default: {
                const float h = Number(), r = Number();
                const int32_t n = Integer();
                made->MakeCylinder(h, r, n);
                break;
            }
        }
        return made;
    }

    // The register's mesh made anew from its own or another register's: inverted, tessellated, copied,
    // joined or cut.
    void Reshape(MeshObject** target, int32_t code, int32_t command) {
        MeshObject* mesh = *target;
        switch (command) {
            case kInverse:
                if (!IsEmpty(mesh)) Store(target, mesh->Inverted());
                break;
            case kTesselate:
                if (!IsEmpty(mesh)) Store(target, mesh->Tessellate());
                break;
            case kTesselateSelected: {
                const int32_t g = Integer();
                if (!IsEmpty(mesh)) Store(target, mesh->TessellateGroup(g));
                break;
            }
            case kNormalize:
                if (!IsEmpty(mesh)) Store(target, mesh->Spherize());
                break;
            // DUPLICATE copies from the named register into the target, replacing whatever the
            // target held.
            case kDuplicate: {
                MeshObject* o = *Slot(Word());
                if (!IsEmpty(o)) Store(target, o->Clone());
                break;
            }
            case kDuplicateSelected: {
                MeshObject* o = *Slot(Word());
                const int32_t g = Integer();
                if (!IsEmpty(o)) Store(target, o->ExtractGroup(g));
                break;
            }
            case kAdd:
                Add(target);
                break;
            case kBooleen:
                // A BOOLEEN with any other first word still consumes its two operand words to keep
                // the parse aligned.
                if (code == kBooleanAdd || code == kBooleanSubtract) {
                    Booleen(code == kBooleanSubtract);
                } else {
                    Word();
                    Word();
                }
                break;
            default:
                break;
        }
    }

    // The register's mesh keeps its shape: its faces' texture and groups, its place, its colours.
    void Dress(MeshObject* mesh, int32_t command) {
        switch (command) {
            case kTexture: {
                const int32_t n = Integer();
                if (!IsEmpty(mesh)) mesh->SetTexture(static_cast<int16_t>(n));
                break;
            }
            case kReset:
                // RESET clears the group of every face, while TAG_NT clears it only on faces whose
                // texture equals n.
                if (!IsEmpty(mesh)) {
                    for (int32_t f = 0; f < mesh->faceCount; f++) mesh->faces[f].group = 0;
                }
                break;
            case kTagNt: {
                const int32_t n = Integer();
                if (!IsEmpty(mesh)) {
                    for (int32_t f = 0; f < mesh->faceCount; f++) {
                        if (mesh->faces[f].texture == n) mesh->faces[f].group = 0;
                    }
                }
                break;
            }
            case kPos:
            case kRot: {
                const float x = Number(), y = Number(), z = Number();
                // These values are read only by UpdateWorldCoords, when the mesh is added or
                // appended at the end.
                if (!IsEmpty(mesh)) (command == kPos ? mesh->position : mesh->rotation).Set(x, y, z);
                break;
            }
            case kDiffuse:
                Diffuse(mesh);
                break;
            default:
                break;
        }
    }

    void Run() {
        while (!AtEnd()) {
            const std::string w1 = Word();
            // END stops the script only when it is a line's first word.
            if (w1 == "END") break;
            const int32_t reg = ObjectScript::RegisterCode(w1.c_str());
            const std::string w2 = Word();
            const int32_t command = ObjectScript::CommandCode(w2.c_str());
            if (reg >= kRegisterA0 && reg < kRegisterA0 + 4) {
                NumberCommand(reg - kRegisterA0, command);
            } else if (reg >= kRegisterRgb0 && reg < kRegisterRgb0 + 4) {
                // For a colour register, w2 is the red value rather than a command, and its
                // command code is ignored. For example, RGB1 1 0.5 0 sets RGB1 to (1, 0.5, 0).
                float* colour = script->colours[reg - kRegisterRgb0];
                colour[0] = std::strtof(w2.c_str(), nullptr);
                colour[1] = Number();
                colour[2] = Number();
            } else {
                ObjectCommand(w1, command);
            }
        }
        // The object registers, including the clones made by Execute, are freed without output;
        // only current is appended.
        for (MeshObject*& o : objects) {
            FreeMesh(o);
            o = nullptr;
        }
        if (current) {
            // Append reads world positions, so they are refreshed here from current's position and
            // rotation.
            current->UpdateWorldCoords();
            script->Append(current);
            FreeMesh(current);
            current = nullptr;
        }
    }
};

}  // namespace

const char* ReadWord(const char* text, int32_t* position) {
    int32_t length = 0;
    int32_t p = *position;
    // The end of the text ends the word too, and the position stays on it.
    while (text[p] != '\0' && text[p] != ' ' && text[p] != '\n' &&
           !(text[p] == '\r' && text[p + 1] == '\n')) {
        // Characters beyond 1023 are dropped, but the position still moves past them.
        if (length < static_cast<int32_t>(sizeof(g_word)) - 1) g_word[length++] = text[p];
        p++;
    }
    g_word[length] = '\0';
    // Exactly one separator is skipped, taking both characters of a CRLF.
    if (text[p] == '\r') p++;
    if (text[p] != '\0') p++;
    *position = p;
    return g_word;
}

int32_t ObjectScript::RegisterCode(const char* word) {
    static const struct {
        const char* name;
        int32_t code;
    } kRegisters[] = {{"OBJ1", 0},
                      {"OBJ2", 1},
                      {"OBJ3", 2},
                      {"OBJ4", 3},
                      {"A0", 2019},
                      {"A1", 2020},
                      {"A2", 2021},
                      {"A3", 2022},
                      {"X", 1111},
                      {"Y", 1112},
                      {"Z", 1113},
                      {"RGB0", 3001},
                      {"RGB1", 3002},
                      {"RGB2", 3003},
                      {"RGB3", 3004},
                      {"ADD", kBooleanAdd},
                      {"SUB", kBooleanSubtract}};
    // The match is exact and case-sensitive; any other word gives -1.
    for (const auto& r : kRegisters) {
        if (std::strcmp(word, r.name) == 0) return r.code;
    }
    return -1;
}

int32_t ObjectScript::CommandCode(const char* word) {
    static const char* const kCommands[] = {"CUBE",
                                            "SPHERE",
                                            "PLANE",
                                            "CYLINDER",
                                            "CENTER",
                                            "INVERSE",
                                            "TESSELATE",
                                            "DUPLICATE",
                                            "ADD",
                                            "BOOLEEN",
                                            "DUPLICATE_SELECTED",
                                            "TAG_NT",
                                            "POS",
                                            "ROT",
                                            "RESET",
                                            "TEXTURE",
                                            "TESSELATE_SELECTED",
                                            "NORMALIZE",
                                            "RADIUS",
                                            "DIFFUSE",
                                            "NEG",
                                            "MUL",
                                            "DIV",
                                            "SUB",
                                            "MOV"};
    if (std::strcmp(word, "END") == 0) return kEnd;
    for (int32_t i = 0; i < static_cast<int32_t>(sizeof(kCommands) / sizeof(kCommands[0])); i++) {
        // The 1-based place gives the Command value, so CUBE is 1 and MOV is 25; an unknown word
        // gives kNone.
        if (std::strcmp(word, kCommands[i]) == 0) return i + 1;
    }
    return kNone;
}

void ObjectScript::Run(const char* text, MeshObject* mesh) {
    Execute(text, mesh, nullptr, nullptr, nullptr);
}

void ObjectScript::Execute(const char* text, MeshObject* m1, MeshObject* m2, MeshObject* m3, MeshObject* m4) {
    // The registers start at zero on each run, but vertexCount and faceCount are not reset, so
    // each run appends after earlier output.
    for (float& n : numbers) n = 0;
    for (auto& c : colours) c[0] = c[1] = c[2] = 0;
    Interpreter interpreter;
    interpreter.script = this;
    // A null text stays the empty string, so no command runs and nothing is appended.
    if (text) interpreter.text = text;
    MeshObject* given[4] = {m1, m2, m3, m4};
    // The interpreter works on clones, so the caller's meshes are never changed or freed.
    for (int i = 0; i < 4; i++) interpreter.objects[i] = given[i] ? given[i]->Clone() : nullptr;
    interpreter.Run();
}

void ObjectScript::Append(MeshObject* mesh) {
    // The sums are taken in 64 bits so they cannot overflow. A mesh that does not fit is skipped
    // whole, after a trace.
    if (static_cast<int64_t>(vertexCount) + mesh->vertexCount > vertexCapacity ||
        static_cast<int64_t>(faceCount) + mesh->faceCount > faceCapacity) {
        Trace("object script accumulator full");
        return;
    }
    for (int32_t v = 0; v < mesh->vertexCount; v++) {
        const MeshVertex& from = mesh->vertices[v];
        MeshVertex& to = vertices[vertexCount + v];
        // World values are copied, so the caller must run UpdateWorldCoords first, as both callers
        // here do.
        to.position = from.worldPosition;
        to.normal = from.worldNormal;
        to.uv = from.uv;
        to.uv2 = from.uv2;
        to.colour = from.colour;
    }
    for (int32_t f = 0; f < mesh->faceCount; f++) {
        const MeshFace& from = mesh->faces[f];
        MeshFace& to = faces[faceCount + f];
        for (int k = 0; k < 3; k++) {
            // Indices shift past the vertices already held: with 8 stored, a face (0,1,2) becomes
            // (8,9,10).
            to.vertexIndex[k] = from.vertexIndex[k] + vertexCount;
            to.cornerUv[k] = from.cornerUv[k];
        }
        to.normal = from.worldNormal;
        to.group = from.group;
        to.attribute5 = from.attribute5;
        to.flag = from.flag;
        to.texture = from.texture;
        to.texture2 = from.texture2;
        to.attribute2 = from.attribute2;
        to.attribute3 = from.attribute3;
        to.colour = from.colour;
        to.mergeFlag = from.mergeFlag;
    }
    vertexCount += mesh->vertexCount;
    faceCount += mesh->faceCount;
}

MeshObject* ObjectScript::BuildMesh() const {
    // The accumulator's world-space vertices become the new mesh's local positions; the caller
    // owns the result.
    MeshObject* mesh = new MeshObject;
    mesh->Allocate(vertexCount, faceCount);
    for (int32_t v = 0; v < vertexCount; v++) {
        const MeshVertex& from = vertices[v];
        MeshVertex& to = mesh->vertices[v];
        to.position = from.position;
        to.normal = from.normal;
        to.uv = from.uv;
        to.uv2 = from.uv2;
        to.colour = from.colour;
    }
    for (int32_t f = 0; f < faceCount; f++) {
        const MeshFace& from = faces[f];
        MeshFace& to = mesh->faces[f];
        for (int k = 0; k < 3; k++) {
            to.vertexIndex[k] = from.vertexIndex[k];
            to.cornerUv[k] = from.cornerUv[k];
        }
        to.normal = from.normal;
        to.group = from.group;
        to.attribute5 = from.attribute5;
        to.texture = from.texture;
        to.texture2 = from.texture2;
        to.flag = from.flag;
        to.attribute2 = from.attribute2;
        to.attribute3 = from.attribute3;
        to.colour = from.colour;
        to.mergeFlag = from.mergeFlag;
    }
    // Only indices were copied, so the faces are linked before the mesh is returned.
    mesh->LinkFaceVertices();
    return mesh;
}
