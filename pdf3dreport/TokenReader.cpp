/*
 * One fscanf reads the token and discards its over-long remainder.
 */
#include "TokenReader.h"

bool ReadToken(std::FILE* file, std::string& token)
{
    char buffer[kFieldBytes] = {};
    if (std::fscanf(file, "%1023s%*[^ \t\n\v\f\r]", buffer) != 1)
        return false;
    token = buffer;
    return true;
}
