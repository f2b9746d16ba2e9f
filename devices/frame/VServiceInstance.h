#pragma once

/**
    The application's one object of a service class, made on first use and kept until
    the program ends; tests build their own objects beside it.
*/
template <class Service>
class VServiceInstance
{
public:
    /** The application's service object. */
    static Service& VgetInstance()
    {
        static Service instance;
        return instance;
    }
};
