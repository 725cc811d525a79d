#pragma once
// A grid and the component digits of one of its degrees of freedom, read as
// one decimal number (123 for the text 123, 0 for an empty text).

struct kyNodeComponent
{
    int node = 0;
    int components = 0;
};
