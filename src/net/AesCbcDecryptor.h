#pragma once

#include <array>
#include <cstddef>
#include <string>

struct evp_cipher_ctx_st;

// AES-128 CBC decryption of one message with PKCS#7 padding, fed in pieces of any size.
// The plaintext of each piece comes out as soon as it is certain; the last block waits
// for Finish, which checks and strips the padding.
class AesCbcDecryptor final
{
public:
    using Block = std::array<unsigned char, 16>;

    AesCbcDecryptor(const Block &key, const Block &iv);
    ~AesCbcDecryptor();
    AesCbcDecryptor(const AesCbcDecryptor &) = delete;
    AesCbcDecryptor &operator=(const AesCbcDecryptor &) = delete;

    // Appends the plaintext to out; false when decryption failed.
    bool Update(const char *data, std::size_t size, std::string &out);
    // Appends the rest of the plaintext; false on a bad padding or a cut message.
    bool Finish(std::string &out);

private:
    evp_cipher_ctx_st *m_context;
};
