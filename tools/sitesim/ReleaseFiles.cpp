#include "ReleaseFiles.h"

#include "ReplySender.h"

#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace {

bool PlainName(const std::string& name)
{
    if (name.empty() || name[0] == '.')
        return false;
    for (const char c : name) {
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
              c == '-' || c == '_'))
            return false;
    }
    return true;
}

bool IsFile(const std::string& path)
{
    struct stat info
    {
    };
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string FaultOf(const std::string& path)
{
    std::ifstream in(path + ".fault");
    std::string word;
    in >> word;
    return word;
}

} // namespace

void AddReleaseRoutes(httplib::Server& server, const std::string& folder)
{
    server.Get(R"(/release/latest/download/([^/]+))",
               [](const httplib::Request& req, httplib::Response& res) {
                   const std::string name = req.matches[1];
                   if (!PlainName(name))
                       return SendReply(req, res, ErrorReply(404, "Not Found"));
                   res.set_redirect("/release/download/" + name, 302);
               });
    server.Get(R"(/release/download/([^/]+))", [folder](const httplib::Request& req, httplib::Response& res) {
        const std::string name = req.matches[1];
        const std::string path = folder + "/" + name;
        if (folder.empty() || !PlainName(name) || !IsFile(path))
            return SendReply(req, res, ErrorReply(404, "Not Found"));
        TReply reply;
        reply.ContentType = "application/octet-stream";
        reply.FilePath = path;
        const std::string fault = FaultOf(path);
        if (fault.empty())
            return SendReply(req, res, reply);
        httplib::Request faulty = req;
        faulty.params.emplace("fault", fault);
        SendReply(faulty, res, reply);
    });
}
