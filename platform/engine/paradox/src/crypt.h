// The decryption of protected Paradox tables, from pxlib (libpx): its
// block and checksum primitives, which it exports beside its documented
// interface. A protected table's data blocks and blob blocks are encrypted
// whole with a key that the header holds (its password checksum).
#pragma once

extern "C" {
void px_decrypt_db_block(unsigned char* data, unsigned char* outdata, long encryption, long blocksize, long blockno);
void px_decrypt_mb_block(unsigned char* data, unsigned char* outdata, long encryption, long blocksize);
long px_passwd_checksum(const char* password);
}
