/*
 * Builds a GL program from shader text and logs the outcome of the steps. Text from files or from
 * the caller is brought down to a vertex and a fragment source; loadShader compiles them one after
 * the other, and load links and validates the pair. A failure on that path ends in clear, which
 * zeroes the three handles, so a program of 0 marks an empty object. The GL calls go through
 * VynOpenGLPointer, whose entries may be null before the extension is loaded, and they need a
 * current context.
 */
#include "include/general/link_anchor.h"
#include "include/vyn/vyn_shader.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <array>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "include/io/marker_search.h"
#include "include/vyn/vyn_gl_pointers.h"
#include "include/vyn/vyn_query.h"

namespace {

using P = VynOpenGLPointer;

enum class Section { none, object, fragment, vertex };

// The view's length is also the number of characters splitSections skips to reach the section's
// text.
struct Marker {
    std::string_view text;
    Section section;
};

// In this order of preference when two start at one place (they cannot).
constexpr std::array<Marker, 3> markers{{
    {"[object]", Section::object},
    {"[fragment]", Section::fragment},
    {"[vertex]", Section::vertex},
}};

CString quoted(CString const& text)
{
    return CString("\"") + text + "\"";
}

// The number in decimal, so the log shows a vertex shader as 35633.
CString typeText(unsigned int type)
{
    return CString(type);
}

}  // namespace

VynGLShaderObject::~VynGLShaderObject()
{
    clear();
}

// Zeroing the handles lets a second call find nothing to delete. The pointers are tested because
// the destructor also comes here for an object that lived without the extension.
void VynGLShaderObject::clear()
{
    // GL merely marks a program for deletion while it is current, so it is taken out of use first.
    // Another object's current program is left alone.
    if (program != 0 && P::glGetHandle && P::glGetHandle(GL_PROGRAM_OBJECT_ARB) == program && P::glUseProgramObject)
        P::glUseProgramObject(0);
    if (P::glDeleteObject) {
        // Shaders deleted while attached stay alive until their program goes, so deleting them
        // before it is allowed.
        for (unsigned int handle : {vertexShader, fragmentShader, program})
            if (handle != 0)
                P::glDeleteObject(handle);
    }
    vertexShader = fragmentShader = program = 0;
}

bool VynGLShaderObject::extractFileContent(CString const& path, CString& text)
{
    // Binary mode keeps Windows from translating line ends.
    std::ifstream file(path.c_str(), std::ios::binary);
    if (!file) {
        log += CString("Unable to read from '") + path + "'\n";
        return false;
    }
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    text = bytes.c_str();
    return true;
}

bool VynGLShaderObject::loadFromFile(CString const& path)
{
    // Loading from files starts a new log; the later steps append to it.
    log = CString("Compiling content of '") + path + "'...\n";
    CString text;
    if (!extractFileContent(path, text)) {
        clear();
        return false;
    }
    return load(text);
}

bool VynGLShaderObject::loadFromFile(CString const& vertexPath, CString const& fragmentPath)
{
    log = CString("Compiling contents of  '") + vertexPath + "' and '" + fragmentPath + "'...\n";
    CString vertexSource, fragmentSource;
    // The fragment file is not opened once the vertex file has failed, so the log then names just
    // the first.
    if (!extractFileContent(vertexPath, vertexSource) || !extractFileContent(fragmentPath, fragmentSource)) {
        clear();
        return false;
    }
    return load(vertexSource, fragmentSource);
}

// Walks from marker to marker and hands the text between two of them to the section opened by the
// first. For "[vertex]A[fragment]B" the marker at 0 sets rest to 8, the one at 9 closes "A" and
// sets rest to 19, and "B" runs to the end at 20.
void VynGLShaderObject::splitSections(CString const& text, CString& vertexSource, CString& fragmentSource)
{
    const std::string_view all(text.c_str(), text.Length());
    // One pass over the text for each marker.
    std::array<TMarkerSearch, markers.size()> ahead{TMarkerSearch(all, markers[0].text),
                                                     TMarkerSearch(all, markers[1].text),
                                                     TMarkerSearch(all, markers[2].text)};
    std::string_view vertex, fragment;
    Section current = Section::none;
    std::size_t rest = 0;
    while (rest < all.size()) {
        std::size_t found = std::string_view::npos;
        Marker const* next = nullptr;
        for (std::size_t m = 0; m < markers.size(); ++m) {
            // The start position rises from round to round, which lets a search go on from where
            // it stood. A marker that is not found must give npos, which fails the comparison and
            // leaves next null.
            std::size_t const at = ahead[m].from(rest);
            if (at < found) {
                found = at;
                next = &markers[m];
            }
        }
        const std::string_view piece = all.substr(rest, next ? found - rest : std::string_view::npos);
        if (current == Section::vertex)
            vertex = piece;
        else if (current == Section::fragment)
            fragment = piece;
        current = next ? next->section : Section::none;
        rest = next ? found + next->text.size() : all.size();
    }
    // The views point into the middle of the text and have no 0 byte at their end, so they pass
    // through a std::string before becoming C strings.
    vertexSource = std::string(vertex).c_str();
    fragmentSource = std::string(fragment).c_str();
}

// Cuts one line off the front per round: "a\nb" gives "\n(1) a\n(2) b". A line feed at the very
// end adds no empty line, and an empty source gives an empty listing.
CString VynGLShaderObject::numberedListing(CString const& source)
{
    std::string_view rest(source.c_str(), source.Length());
    // Gathered where appending costs what is appended, then made one text.
    std::string listing;
    for (unsigned int line = 1; !rest.empty(); ++line) {
        listing += "\n(" + std::to_string(line) + ") ";
        const std::size_t end = rest.find('\n');
        // A line stops at a 0 byte, as a text handed on as characters does.
        const std::string_view text = rest.substr(0, end);
        listing += text.substr(0, text.find('\0'));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    return listing.c_str();
}

bool VynGLShaderObject::load(CString const& text)
{
    CString vertexSource, fragmentSource;
    splitSections(text, vertexSource, fragmentSource);
    return load(vertexSource, fragmentSource);
}

bool VynGLShaderObject::load(CString const& vertexSource, CString const& fragmentSource)
{
    // The old program goes before the new one is tried, so a failed load does not bring it back.
    clear();
    // Both sources are compiled before either result is tested, so one log holds the errors of
    // both.
    vertexShader = loadShader(vertexSource, vertexType);
    fragmentShader = loadShader(fragmentSource, fragmentType);
    if (vertexShader == 0 || fragmentShader == 0) {
        log += "(shader-fragment(s) not set)\n";
        clear();
        return false;
    }
    program = P::glCreateProgramObject();
    P::glAttachObject(program, vertexShader);
    P::glAttachObject(program, fragmentShader);
    P::glLinkProgram(program);
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR) {
        log += CString("error while linking program: ") + quoted(glGetErrorName(error)) + "\n";
        clear();
        return false;
    }
    GLint linked = 0;
    // A failed link raises no GL error; it shows up in this status alone.
    P::glGetObjectParameteriv(program, GL_OBJECT_LINK_STATUS_ARB, &linked);
    // Logged before the status is tested, so the linker's messages are kept on success as well.
    appendInfoLog(program, "\n-- program construction --\n");
    if (!linked) {
        log += "program link failed\n";
        clear();
        return false;
    }
    P::glValidateProgram(program);
    if (!validationResult()) {
        clear();
        return false;
    }
    return true;
}

// Compiles one source and gives the caller ownership of the handle. Failure can show as a GL error
// or as a compile status of 0; both delete the shader here.
unsigned int VynGLShaderObject::loadShader(CString const& source, unsigned int type)
{
    // This pointer stands for the whole extension: load goes on to the program calls only with two
    // non-zero shaders.
    if (!P::glCreateShaderObject) {
        log += "extension not loaded!\n";
        return 0;
    }
    // Takes away an error left by earlier calls, which the check after compiling would otherwise
    // report.
    glGetError();
    const GLhandleARB handle = P::glCreateShaderObject(type);
    char const* text = source.c_str();
    // Without a length array GL reads the source up to its 0 byte.
    P::glShaderSource(handle, 1, &text, nullptr);
    P::glCompileShader(handle);
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR) {
        log += CString("error while compiling shader(") + typeText(type) + "): " + quoted(glGetErrorName(error)) +
               "\n";
        P::glDeleteObject(handle);
        return 0;
    }
    GLint compiled = 0;
    P::glGetObjectParameteriv(handle, GL_OBJECT_COMPILE_STATUS_ARB, &compiled);
    appendInfoLog(handle, (CString("\n-- shader(") + typeText(type) + ") construction --\n").c_str());
    if (compiled)
        return handle;
    const CString rule("--------------------------------");
    log += CString("internal error: shader did not compile\n") + "\noriginal source was:\n" + rule +
           numberedListing(source) + "\n" + rule + "\n";
    P::glDeleteObject(handle);
    return 0;
}

void VynGLShaderObject::appendInfoLog(unsigned int object, char const* heading)
{
    GLint length = 0;
    P::glGetObjectParameteriv(object, GL_OBJECT_INFO_LOG_LENGTH_ARB, &length);
    if (length <= 0)
        return;
    // The extra zero byte ends the text even if the driver fills the full length.
    std::vector<char> text(std::size_t(length) + 1, '\0');
    P::glGetInfoLog(object, length, nullptr, text.data());
    log += CString(heading) + text.data() + "\n";
}

// Reads the result of the last glValidateProgram, so that call must come first.
bool VynGLShaderObject::validationResult()
{
    appendInfoLog(program, "\n-- program validation --\n");
    GLint valid = 0;
    P::glGetObjectParameteriv(program, GL_OBJECT_VALIDATE_STATUS_ARB, &valid);
    if (!valid)
        log += "validation failed\n";
    return valid != 0;
}

// Unlike load, this keeps the program when validation fails. Validation judges the program against
// the current GL state, so the answer can change between calls.
bool VynGLShaderObject::validate()
{
    log = "validating program...\n";
    if (program == 0) {
        log += "no program present";
        return false;
    }
    P::glValidateProgram(program);
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR) {
        log += CString("GL: ") + glGetErrorName(error);
        return false;
    }
    return validationResult();
}

CString VynGLShaderObject::report()
{
    CString text = log;
    log = "";
    return text;
}

// Without a program the log is replaced whether or not a box is shown; with one, the log is
// appended to while warnings are off.
int VynGLShaderObject::locate(CString const& name)
{
    if (program == 0) {
        log = "No object";
        if (failureWarning)
            ErrMessage(CString("unable to locate uniform variable '") + name + "' - no object present.");
        return -1;
    }
    const int location = P::glGetUniformLocation(program, name.c_str());
    if (location != -1)
        return location;
    const CString text = CString("unable to locate uniform variable '") + name + "'";
    if (failureWarning)
        ErrMessage(text);
    else
        log += CString("\n") + text;
    return -1;
}

// Accepts the -1 of a failed locate and reports it, leaving `values` untouched.
bool VynGLShaderObject::getContent(int location, float* values)
{
    if (program == 0 || location == -1) {
        log = program == 0 ? "No object" : "No variable";
        return false;
    }
    P::glGetUniformfv(program, location, values);
    return true;
}

bool VynGLShaderObject::install()
{
    if (program == 0)
        return false;
    P::glUseProgramObject(program);
    const GLenum error = glGetError();
    // Replaces the log with the name of the error code, on success too.
    log = glGetErrorName(error);
    return error == GL_NO_ERROR;
}

// Program 0 returns GL to its fixed-function pipeline.
void VynGLShaderObject::deInstall()
{
    if (P::glUseProgramObject)
        P::glUseProgramObject(0);
}
