#pragma once
// A certificate and its key made at test time with the openssl program, for
// 127.0.0.1 (as its name and its subjectAltName) unless another name is
// given, valid for two days. Tests of TLS trust it as their own authority;
// nothing is kept afterwards.

#include <string>

#include "support/scratch_dir.h"
#include "support/shell_command.h"

namespace vorx::test {

struct CertificateFiles {
    std::string certificate, key;
    bool made = false;
    std::string output;  // what openssl said, for a failure message
};

// `for_` is the certificate's subjectAltName ("IP:127.0.0.1", "DNS:NAME").
inline CertificateFiles makeSelfSignedCertificate(const ScratchDir& scratch, const std::string& name = "server",
                                                  const std::string& for_ = "IP:127.0.0.1") {
    CertificateFiles f;
    f.certificate = scratch.file(name + ".crt");
    f.key = scratch.file(name + ".key");
    CommandResult r = runCommand(
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj " +
        shellQuoted("/CN=" + for_.substr(for_.find(':') + 1)) + " -addext " + shellQuoted("subjectAltName=" + for_) +
        " -keyout " + shellQuoted(f.key) + " -out " + shellQuoted(f.certificate));
    f.made = r.status == 0;
    f.output = r.out;
    return f;
}

}  // namespace vorx::test
