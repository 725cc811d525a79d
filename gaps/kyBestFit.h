#pragma once
// One best-fit measurement record of the scene's best-fit list. Its fields
// come with the best-fit tools.

struct kyBestFit
{
};
