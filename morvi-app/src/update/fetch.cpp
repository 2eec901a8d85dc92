// The self-updater's one request: the latest release over verified HTTPS.
#include <curl/curl.h>
#include <fmt/format.h>

#include <cstring>
#include <memory>
#include <mutex>

#include "morvi/app/update.hpp"

#ifndef MORVI_UPDATE_API_BASE
// Used only as the start of the latest-release address built in project_location_for; the default
// can be replaced at build time.
#define MORVI_UPDATE_API_BASE "https://api.github.com"
#endif
#ifndef MORVI_UPDATE_WEB_PREFIX
#define MORVI_UPDATE_WEB_PREFIX "https://github.com/"
#endif
// No owner account unless the build names one: no release address, nothing is ever asked.
#ifndef MORVI_UPDATE_OWNER
#define MORVI_UPDATE_OWNER ""
#endif

namespace update {

namespace {

constexpr long connect_timeout_s = 30;
constexpr long overall_timeout_s = 5;
constexpr long download_timeout_s = 300;
constexpr long max_redirects = 5;

// Collects the answer in fetch_latest_release; cut records that keep_body refused data, so that
// the resulting write error can be told apart from a real one.
struct Body {
    std::string bytes;
    bool cut = false;
};

// Keeps the first max_answer_bytes; past them the transfer is stopped and counts as complete.
std::size_t keep_body(char* data, std::size_t size, std::size_t count, void* user) {
    // The user pointer is the Body set with CURLOPT_WRITEDATA in fetch_latest_release.
    auto& body = *static_cast<Body*>(user);
    const std::size_t length = size * count;
    // The body never grows past max_answer_bytes, so this subtraction cannot wrap. For example,
    // with 10 bytes of room and a 25-byte piece, 10 bytes are kept and the rest is dropped.
    const std::size_t room = max_answer_bytes - body.bytes.size();
    if (length <= room) {
        body.bytes.append(data, length);
        return length;
    }
    body.bytes.append(data, room);
    // Returning fewer bytes than offered makes libcurl end the transfer with CURLE_WRITE_ERROR,
    // which fetch_latest_release accepts when cut is set.
    body.cut = true;
    return 0;  // stops reading
}

// curl_global_init must run once before any handle is made, and this code runs on several worker
// threads, so call_once guards it.
void init_once() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// These deleters let unique_ptr free the handle and the header list on every return path,
// including the early failures.
struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

FetchResult message(std::string text) {
    return morvi::Unexpected<FetchError>(fetch_error::Message{std::move(text)});
}

// For example, own_version 1.2.0 gives "morvi-app/1.2.0 (+<project page>)"; with no owner
// configured, the page part is empty.
std::string user_agent(const ProjectLocation& location) {
    return fmt::format("morvi-app/{} (+{})", own_version, location.project_page);
}

// What every request of the updater shares: HTTPS only, also for redirects, with certificates
// and host names always verified; direct connections; the time-outs; the User-Agent.
void set_common_options(CURL* e, const std::string& url, const std::string& agent,
                        const std::filesystem::path& ca_file, long overall_timeout,
                        char* error_text) {
    // libcurl copies string options, but error_text is only a pointer, so the caller's buffer must
    // live until the transfer ends.
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(e, CURLOPT_USERAGENT, agent.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    // A value of 2 makes libcurl check that the certificate names the host, not just that it is
    // signed.
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    // An empty path leaves libcurl on its default certificate store.
    if (!ca_file.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, ca_file.c_str());
    // An empty proxy also ignores the proxy environment variables.
    curl_easy_setopt(e, CURLOPT_PROXY, "");
    // Redirects are followed only over HTTPS (see the redirect protocol option above) and at most
    // max_redirects times.
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, max_redirects);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, connect_timeout_s);
    curl_easy_setopt(e, CURLOPT_TIMEOUT, overall_timeout);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);  // runs on worker threads
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, error_text);
}

// The caller zero-fills the buffer, so a leading NUL means libcurl wrote no detail and the generic
// text for the code is used.
std::string failure_text(CURLcode code, const char* error_text) {
    return error_text[0] != '\0' ? std::string(error_text) : std::string(curl_easy_strerror(code));
}

// The sink is borrowed from the transport's caller for one transfer; stopped tells a sink's
// refusal apart from a real write failure.
struct Stream {
    const BodySink* sink;
    bool stopped = false;
};

// Hands each piece on; a sink that has had enough stops the transfer.
std::size_t pass_on(char* data, std::size_t size, std::size_t count, void* user) {
    auto& stream = *static_cast<Stream*>(user);
    const std::size_t length = size * count;
    // The sink returns true to keep receiving; false ends the transfer in the same way keep_body
    // does at its cap.
    if ((*stream.sink)({reinterpret_cast<const std::uint8_t*>(data), length})) return length;
    stream.stopped = true;
    return 0;
}

}  // namespace

// An empty owner leaves every field empty; each use then refuses: fetch has no URL, download has
// no prefix, and the page is not opened. For owner o, the project page is the web prefix followed
// by o/morvi-port, and downloads must start with that page plus /releases/download/.
ProjectLocation project_location_for(std::string_view owner) {
    ProjectLocation l;
    if (owner.empty()) return l;
    l.latest_release_url =
        fmt::format("{}/repos/{}/morvi-port/releases/latest", MORVI_UPDATE_API_BASE, owner);
    l.web_prefix = MORVI_UPDATE_WEB_PREFIX;
    l.project_page = fmt::format("{}{}/morvi-port", l.web_prefix, owner);
    l.releases_page = l.project_page + "/releases";
    l.download_prefix = l.project_page + "/releases/download/";
    return l;
}

// A function-local static is built once, on first use, with thread-safe initialisation.
const ProjectLocation& project_location() {
    static const ProjectLocation location = project_location_for(MORVI_UPDATE_OWNER);
    return location;
}

FetchTarget default_target() { return FetchTarget{project_location().latest_release_url, {}}; }

FetchResult fetch_latest_release(const FetchTarget& target, const ProjectLocation& location) {
    // Checked before any libcurl setup, so an unconfigured build makes no request at all.
    if (target.url.empty()) return message(std::string(no_release_address));
    init_once();
    const std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy) return message("the HTTPS client could not be set up");
    CURL* const e = easy.get();
    const std::string agent = user_agent(location);
    const std::unique_ptr<curl_slist, ListDeleter> headers(
        curl_slist_append(nullptr, "Accept: application/vnd.github+json"));
    if (!headers) return message("the HTTPS client could not be set up");
    char error_text[CURL_ERROR_SIZE] = {};
    Body body;

    set_common_options(e, target.url, agent, target.ca_file, overall_timeout_s, error_text);
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, keep_body);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &body);

    const CURLcode code = curl_easy_perform(e);
    // Only a write error that keep_body itself caused counts as success; the truncated body then
    // goes on to parsing as it is.
    const bool stopped_at_cap = code == CURLE_WRITE_ERROR && body.cut;
    if (code != CURLE_OK && !stopped_at_cap) return message(failure_text(code, error_text));
    long status = 0;
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
    // Without CURLOPT_FAILONERROR, error statuses arrive here and are returned as a Status,
    // clamped to fit 16 bits. A status of 0 or below 400 falls through to parsing.
    if (status >= 400) {
        return morvi::Unexpected<FetchError>(
            fetch_error::Status{static_cast<std::uint16_t>(status > 0xffff ? 0xffff : status)});
    }
    return release_from_body(body.bytes, location);
}

FetchResult fetch_latest_release() {
    return fetch_latest_release(default_target(), project_location());
}

// Every call of the returned function makes a fresh handle. The User-Agent always names the
// built-in project location, whatever location the installer holds.
Transport https_transport(std::filesystem::path ca_file) {
    return [ca = std::move(ca_file)](const std::string& url,
                                     const BodySink& sink) -> std::optional<std::string> {
        init_once();
        const std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
        if (!easy) return "the HTTPS client could not be set up";
        CURL* const e = easy.get();
        const std::string agent = user_agent(project_location());
        char error_text[CURL_ERROR_SIZE] = {};
        Stream stream{&sink};
        set_common_options(e, url, agent, ca, download_timeout_s, error_text);
        // An error status is a failure with the client's own description.
        curl_easy_setopt(e, CURLOPT_FAILONERROR, 1L);
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, pass_on);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, &stream);
        const CURLcode code = curl_easy_perform(e);
        // A sink that stopped is reported as success; download checks its own too-big flag first,
        // so an oversized body is still refused.
        if (code == CURLE_OK || (code == CURLE_WRITE_ERROR && stream.stopped)) return std::nullopt;
        return failure_text(code, error_text);
    };
}

}  // namespace update
