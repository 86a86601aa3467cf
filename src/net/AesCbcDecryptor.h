#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>

struct evp_cipher_ctx_st;

struct CipherContextFree
{
    void operator()(evp_cipher_ctx_st *context) const;
};

// AES-128 CBC decryption of one message with PKCS#7 padding, fed in pieces of any size.
// The plaintext of each piece comes out as soon as it is certain; the last block waits
// for Finish, which checks and strips the padding.
class AesCbcDecryptor final
{
public:
    using Block = std::array<unsigned char, 16>;

    // Nothing when OpenSSL cannot set the cipher up.
    static std::unique_ptr<AesCbcDecryptor> Create(const Block &key, const Block &iv);

    // Appends the plaintext to out; false when decryption failed.
    bool Update(const char *data, std::size_t size, std::string &out);
    // Appends the rest of the plaintext; false on a bad padding or a cut message.
    bool Finish(std::string &out);

private:
    explicit AesCbcDecryptor(std::unique_ptr<evp_cipher_ctx_st, CipherContextFree> context);

    std::unique_ptr<evp_cipher_ctx_st, CipherContextFree> m_context;
};
