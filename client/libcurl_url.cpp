// The lazy loader of libcurl's URL API (see libcurl_url.h).  The table is
// filled once, on the first call of any of the six; a static local's
// initialisation is thread-safe, so two threads never load it twice.
#include "libcurl_url.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <cstdio>

namespace {

struct UrlApi {
    CURLU *(*url)(void);
    void (*cleanup)(CURLU *);
    CURLUcode (*get)(CURLU *, CURLUPart, char **, unsigned int);
    CURLUcode (*set)(CURLU *, CURLUPart, const char *, unsigned int);
    const char *(*strerror)(CURLUcode);
    void (*free)(void *);
    bool loaded;
    char why[200]; // the loader's reason, cut by snprintf at its end
};

template <typename F> bool Find(void *lib, const char *name, F &fn, UrlApi &api)
{
    fn = reinterpret_cast<F>(dlsym(lib, name));
    if (!fn && !api.why[0])
        snprintf(api.why, sizeof api.why, "libcurl.so.4: %s fehlt", name);
    return fn != nullptr;
}

UrlApi Load()
{
    UrlApi api = {};
    void *lib = dlopen("libcurl.so.4", RTLD_LAZY | RTLD_LOCAL);
    if (!lib) {
        const char *e = dlerror();
        snprintf(api.why, sizeof api.why, "%s", e ? e : "libcurl.so.4 nicht geladen");
        return api;
    }
    bool all = Find(lib, "curl_url", api.url, api);
    all = Find(lib, "curl_url_cleanup", api.cleanup, api) && all;
    all = Find(lib, "curl_url_get", api.get, api) && all;
    all = Find(lib, "curl_url_set", api.set, api) && all;
    all = Find(lib, "curl_url_strerror", api.strerror, api) && all;
    all = Find(lib, "curl_free", api.free, api) && all;
    if (!all) {
        dlclose(lib);
        UrlApi none = {};
        snprintf(none.why, sizeof none.why, "%s", api.why);
        return none;
    }
    api.loaded = true;
    return api;
}

const UrlApi &Api()
{
    static const UrlApi api = Load();
    return api;
}

} // namespace

const char *LibcurlUrlMissing()
{
    const UrlApi &api = Api();
    return api.loaded ? nullptr : api.why;
}

CURLU *curl_url(void)
{
    const UrlApi &api = Api();
    return api.loaded ? api.url() : nullptr;
}

void curl_url_cleanup(CURLU *handle)
{
    if (handle) // only libcurl makes handles: it is loaded
        Api().cleanup(handle);
}

CURLUcode curl_url_get(CURLU *handle, CURLUPart what, char **part, unsigned int flags)
{
    if (!handle)
        return CURLUE_BAD_HANDLE;
    return Api().get(handle, what, part, flags);
}

CURLUcode curl_url_set(CURLU *handle, CURLUPart what, const char *part, unsigned int flags)
{
    if (!handle)
        return CURLUE_BAD_HANDLE;
    return Api().set(handle, what, part, flags);
}

const char *curl_url_strerror(CURLUcode code)
{
    const UrlApi &api = Api();
    return api.loaded ? api.strerror(code) : "libcurl is not loaded";
}

void curl_free(void *p)
{
    if (p) // only libcurl hands out what is freed here: it is loaded
        Api().free(p);
}
